#pragma once
// The card draw: the prompt after a game round earned a credit, the overlay
// that spends a credit and shows the drawn face, and its dialog (the card
// rises face down, turns by itself after 1.7 s or at a tap, and reveals the
// face with a burst of confetti).

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include "cards/card_catalog.h"

class AccentButton;
class CardDrawController;
class CardFaceImage;
class TovraGlassIconButton;

// Asks whether to draw now; "立即抽卡" opens the draw.
QCoro::Task<> showCardDrawPrompt(const QWidget* context, int credits);
// Spends one credit and shows the face, or says there is no credit.
QCoro::Task<> showCardDrawOverlay(const QWidget* context);
// Makes the shell's prompt open showCardDrawPrompt.
void installCardDrawPrompt();

class CardDrawDialog : public QWidget {
    Q_OBJECT
public:
    CardDrawDialog(const CardFace& face, bool alreadyOwned, QWidget* parent = nullptr);
    ~CardDrawDialog() override;

    CardDrawController* controller() const { return m_controller; }
    CardFaceImage* faceImage() const { return m_face; }
    const CardFace& face() const { return m_card; }
    AccentButton* againButton() const { return m_again; }
    AccentButton* keepButton() const { return m_keep; }
    TovraGlassIconButton* closeButton() const { return m_close; }

    // What the dialog reads out now.
    QString titleText() const;
    QString statusText() const;
    bool hintShown() const;
    // The card's box at rest, in this widget.
    QRectF cardRect() const;

    void again();
    void close();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;

private:
    void relayout();
    void syncButtons();
    void paintCard(QPainter& p);
    QImage sideImage(bool front);
    void paintBack(QPainter& p, const QRectF& box);
    void paintFront(QPainter& p, const QRectF& box);
    void dropCaches();

    CardFace m_card;
    bool m_alreadyOwned;
    CardDrawController* m_controller;
    CardFaceImage* m_face;
    TovraGlassIconButton* m_close;
    AccentButton* m_again;
    AccentButton* m_keep;
    QImage m_logo;
    QImage m_backImage, m_frontImage, m_haloImage, m_groundImage;
    QRectF m_cardRect;
    QRectF m_titleRect, m_nameRect, m_statusRect, m_hintRect;
};
