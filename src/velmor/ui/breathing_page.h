#pragma once
// The mixer's guided breathing page: the glowing orb over the backdrop, the
// session ring, the phase texts, the three lengths and the main button. It
// paints BreathingSession (velmor/breathing_session.h), which it owns: the
// session suspends while the page is hidden and pauses when the app leaves
// the foreground. showBreathingDialog opens it over the window as the mixer
// does (veil, glass panel, fade and grow).

#include <QCoro/QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "widgets/pressable.h"

class BreathingSession;
class MotionValue;
class QueltPill;
class TovraLabel;

// The round clear-glass button of the page: icon, label as tooltip and name.
class BreathGlassButton : public Pressable {
    Q_OBJECT
public:
    BreathGlassButton(const QString& icon, const QString& label, std::function<QColor(const TovraColors&)> color,
                      QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(48, 48); }

protected:
    void paintContent(QPainter& p) override;
    double surfaceRadius() const override { return 24; }
    bool event(QEvent* e) override;

private:
    QString m_icon;
    std::function<QColor(const TovraColors&)> m_color;
};

// A length choice on clear glass: bold ink when selected, soft ink otherwise.
class BreathDurationButton : public Pressable {
    Q_OBJECT
public:
    explicit BreathDurationButton(const QString& label, QWidget* parent = nullptr);
    void setSelected(bool on);
    bool isSelected() const { return m_selected; }
    QString label() const { return m_label; }
    QSize sizeHint() const override { return QSize(80, 40); }

protected:
    void paintContent(QPainter& p) override;
    double surfaceRadius() const override;
    bool event(QEvent* e) override;

private:
    QString m_label;
    bool m_selected = false;
};

// The orb area: ring, aura, core and the texts inside it, S × S.
class BreathOrb : public QWidget {
    Q_OBJECT
public:
    explicit BreathOrb(BreathingSession* session, QWidget* parent = nullptr);
    void setSide(int side);
    int side() const { return m_side; }
    // Takes the session's state: the ring's target, a new phase title.
    void sync();
    double ringShown() const;
    QString shownTitle() const { return m_title; }
    QSize sizeHint() const override { return QSize(m_side, m_side); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    void paintTexts(QPainter& p, double D, double t, const QString& line, const QString& hint) const;
    BreathingSession* m_session;
    int m_side = 280;
    MotionValue* m_ring = nullptr;
    MotionValue* m_titleSwitch = nullptr;
    QString m_title;
    QString m_oldTitle;
    QPixmap m_texts;
    QString m_textKey;
};

class BreathingPage : public QWidget {
    Q_OBJECT
public:
    explicit BreathingPage(QWidget* parent = nullptr);
    ~BreathingPage() override;

    BreathingSession* session() const { return m_session; }
    BreathOrb* orb() const { return m_orb; }
    QueltPill* mainButton() const { return m_main; }
    BreathGlassButton* backButton() const { return m_back; }
    BreathGlassButton* resetButton() const { return m_reset; }
    BreathDurationButton* lengthButton(int minutes) const;
    QString sessionLine() const;
    QString minutesPill() const;
    // The orb's side for a window: within 230..320.
    static int orbSide(QSize window);
    // Rounds the backdrop's corners (inside the dialog's panel).
    void setCornerRadius(double r);
    int frames() const { return m_frames; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool event(QEvent* e) override;

private:
    void sync();
    void onFrame();
    void close();

    BreathingSession* m_session = nullptr;
    BreathOrb* m_orb = nullptr;
    BreathGlassButton* m_back = nullptr;
    BreathGlassButton* m_reset = nullptr;
    QueltPill* m_main = nullptr;
    QWidget* m_pill = nullptr;
    TovraLabel* m_line = nullptr;
    QList<BreathDurationButton*> m_lengths;
    double m_radius = 0;
    int m_frames = 0;
};

// The page over the window: a veil of the page colour at 92 % ("关闭呼吸"),
// the page in a clear glass panel at most 600 × 680; completes when closed.
QCoro::Task<> showBreathingDialog(const QWidget* context);
