#pragma once
// The daily-sign dialog: a full-window page over the opaque sheet colour
// with one card that turns over, the aura behind it, and the card's faces
// (sign_front.h). Its rules are SignDialogController's; this lays them out,
// draws the entrance and the turn as pictures, and routes taps and keys.

#include <QCoro/QCoroTask>
#include <QGraphicsEffect>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QTransform>
#include <QWidget>
#include <optional>

#include "fortune/sign_turn_picture.h"

class QScrollArea;
class SignBack;
class SignCardView;
class SignCardOverlay;
class SignDialogController;
class SignJournalFront;

// Draws its widget's picture through a transform with an opacity (the entrance
// of the card, the jar's card); without either it draws the widget plainly.
class SignTransformEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    void setLook(const QTransform& t, double opacity);
    QRectF boundingRectFor(const QRectF& r) const override;

protected:
    void draw(QPainter* p) override;

private:
    QTransform m_transform;
    double m_opacity = 1;
};

// The turn: the faces drawn as one still picture through the turn's
// projective transform, with the light bands added as it is turned (the
// overlay's beam and sparkles, when they show, on a copy). The picture is
// taken again whenever what the faces show may have changed: the other
// face, the reveal, the controller's state, the size or the skin, or
// something inside still moving.
class SignTurnEffect : public QGraphicsEffect {
public:
    explicit SignTurnEffect(SignCardView* card);
    void setTransform(const QTransform& t);
    const QTransform& transform() const { return m_transform; }
    QRectF boundingRectFor(const QRectF& r) const override;

protected:
    void draw(QPainter* p) override;

private:
    bool faceIsCurrent(qreal dpr) const;
    SignCardView* m_card;
    QTransform m_transform;
    SignTurnPicture m_picture;
    QImage m_frame;
    const QWidget* m_faceShown = nullptr;
    double m_faceReveal = -1;
};

// The card: both faces in one box, the overlay above them.
class SignCardView : public QWidget {
    Q_OBJECT
public:
    SignCardView(SignDialogController* controller, QWidget* parent = nullptr);
    void setLayoutFor(int windowWidth);
    SignJournalFront* front() const { return m_front; }
    SignBack* back() const { return m_back; }
    QWidget* faces() const { return m_faces; }
    static double radius();
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    // True when a tap at that point (card coordinates) lands in the small step.
    bool hitsStep(const QPoint& p) const;
    // Where the card paints opaque now (card coordinates): what lies under it
    // there is never seen. Empty when that is not known.
    QRegion opaqueRegion() const;
    SignCardOverlay* overlay() const { return m_overlay; }
    SignDialogController* controller() const;

signals:
    void funSignRequested();
    void scrollRequested();

protected:
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void syncFlip();
    QPointer<SignDialogController> m_controller;
    QWidget* m_faces;
    SignJournalFront* m_front = nullptr;
    SignBack* m_back;
    SignCardOverlay* m_overlay;
    SignTurnEffect* m_flipEffect = nullptr;
    int m_windowWidth = 0;
    double m_lastFlip = -1;
    bool m_pressed = false;
    QPoint m_pressAt;
};

// The card with the aura around it, drawn with the entrance's look.
class SignStage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAuraReach = 40;
    static constexpr int kAuraBorder = 2;  // clear device pixels around the aura's picture
    SignStage(SignDialogController* controller, SignCardView* card, QWidget* parent = nullptr);
    SignCardView* card() const { return m_card; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    void setCardWidth(int w);
    // The card's height changed.
    void relayout();

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    void syncEntrance();
    void syncAura();
    QPointer<SignDialogController> m_controller;
    SignCardView* m_card;
    SignTransformEffect* m_entranceEffect = nullptr;
    int m_cardWidth = 400;
    QPixmap m_auraPicture;
    QColor m_auraColor;
    double m_lastAura = -1;
};

class SignDialog : public QWidget {
    Q_OBJECT
public:
    explicit SignDialog(QWidget* parent = nullptr);
    ~SignDialog() override;
    SignDialogController* controller() const { return m_controller; }
    SignCardView* card() const { return m_card; }
    SignStage* stage() const { return m_stage; }

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void place();
    void pointerDown(const QPoint& global);
    void pointerUp(const QPoint& global);
    void close();
    QCoro::Task<> openFunSigns();

    SignDialogController* m_controller;
    QScrollArea* m_scroll;
    SignStage* m_stage;
    SignCardView* m_card;
    std::optional<QPoint> m_downPos;
    bool m_firstFrameDone = false;
};

// Opens the dialog; completes when it closes.
QCoro::Task<> showSignDialog(const QWidget* context);
// Every sign entry (home card, search, shell) opens the dialog from now on.
void installSignDialog();
