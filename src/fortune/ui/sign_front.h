#pragma once
// The two faces of the daily-sign card. The front is a journal page for
// today: header, date row with tags and the cat sticker, the sign column
// (seal, the reading's title, poem, reading, keywords, do and don't lines)
// and the steps column (the small step, the evening reflection, the check-in
// scroll and, after a bad sign, the redraw offer), then the footer with the
// fun-sign jar. The back shows today's reward card. Both are built for one
// layout (phone or wide) and follow the dialog controller's state.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

class CardFaceImage;
class QStackedWidget;
class QVBoxLayout;
class SignDialogController;
class TovraSegmentedControl;
class TovraLabel;
class TovraWrap;
class MotionValue;

class SignJournalFront : public QWidget {
    Q_OBJECT
public:
    SignJournalFront(SignDialogController* controller, bool compact, int windowWidth, QWidget* parent = nullptr);
    bool compact() const { return m_compact; }
    // The small-step block while it is on screen (taps there never turn the card).
    QWidget* stepBox() const;
    void refresh();
    // Rounds the page's corners (at rest); 0 leaves it square for a turn,
    // which rounds the picture itself.
    void setCornerRadius(double r);

signals:
    void funSignRequested();
    void scrollRequested();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* buildHeader();
    QWidget* buildDateRow();
    QWidget* buildFooter();
    void rebuildSignColumn();
    void rebuildStepsColumn();
    QWidget* buildStepBlock();
    QWidget* buildTransferBox();
    QWidget* buildReflectionRow();
    QWidget* buildScrollEntry();
    void showTab(int tab);
    void applyTabLook();
    void fixTabOrder();

    QPointer<SignDialogController> m_controller;
    bool m_compact;
    int m_windowWidth;
    QVBoxLayout* m_signBox = nullptr;
    QVBoxLayout* m_stepsBox = nullptr;
    QVBoxLayout* m_transferSlot = nullptr;
    QWidget* m_transferBox = nullptr;
    QWidget* m_signColumn = nullptr;
    QWidget* m_stepsColumn = nullptr;
    QPointer<QWidget> m_stepBox;
    TovraSegmentedControl* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    MotionValue* m_tabFade = nullptr;
    TovraLabel* m_footer = nullptr;
    TovraLabel* m_cardHint = nullptr;
    QWidget* m_headerTrailing = nullptr;
    QVBoxLayout* m_headerTrailingBox = nullptr;
    QVBoxLayout* m_tagBox = nullptr;
    QString m_tagSignature;
    QString m_signSignature;
    QString m_stepsSignature;
    QString m_headerSignature;
    double m_cornerRadius = 0;
};

class SignBack : public QWidget {
    Q_OBJECT
public:
    SignBack(SignDialogController* controller, std::function<double()> radius, QWidget* parent = nullptr);
    void refresh();
    QString cardPill() const { return m_pill; }
    // As the front's: rounded at rest, square for a turn.
    void setCornerRadius(double r);
    double cornerRadius() const { return m_cornerRadius; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    QPointer<SignDialogController> m_controller;
    std::function<double()> m_radius;
    CardFaceImage* m_image = nullptr;
    QWidget* m_overlay = nullptr;
    QString m_pill;
    QString m_source;
    double m_cornerRadius = 0;
};

// The tilted cat sticker of the day.
class SignCatSticker : public QWidget {
    Q_OBJECT
public:
    SignCatSticker(int index, int side, QWidget* parent = nullptr);
    int index() const { return m_index; }
    QSize sizeHint() const override { return QSize(m_side + 8, m_side + 8); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    void paintSticker(QPainter& p) const;
    int m_index;
    int m_side;
    QPixmap m_picture;
    // The sticker as painted, kept until the skin or the pixel ratio changes.
    QPixmap m_painted;
};
