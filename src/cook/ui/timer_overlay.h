#pragma once
// The cooking countdown's capsule: one view above every page of the root
// navigator, in its lower left corner, showing the remaining time and the
// label while a countdown runs. It hides (slides down a little and fades)
// while the keyboard is up or any dialog or sheet is open, and after the
// countdown ends, still drawing the last one it saw. A tap opens the manage
// sheet. It also opens "⏰ 时间到" when a countdown runs out in the foreground.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "cook/cook_timer.h"
#include "widgets/pressable.h"

class MotionValue;
class Route;

class TimerCapsuleOverlay : public Pressable {
    Q_OBJECT
public:
    explicit TimerCapsuleOverlay(QWidget* parent = nullptr);
    ~TimerCapsuleOverlay() override;

    // Running, no keyboard, no popup.
    bool capsuleVisible() const { return m_visible; }
    // The countdown drawn: the running one, else the last one seen.
    const std::optional<CookTick>& shown() const { return m_shown; }
    QString timeText() const;
    QString label() const;
    // The fade's opacity and the slide's share (0 in place, 1 out).
    double fadeValue() const;
    double slideValue() const;
    // The finish dialog last opened (tests).
    Route* finishRoute() const { return m_finish; }

    // Room the pill keeps from the window's lower left corner.
    static constexpr int kLeft = 14;
    static constexpr int kBottom = 76;
    static constexpr int kHeight = 44;
    static constexpr int kMaxWidth = 238;

protected:
    void paintContent(QPainter& p) override;
    QTransform contentTransform() const override;
    TovraShadows surfaceShadows() const override;
    double surfaceRadius() const override { return kHeight / 2.0; }
    QMarginsF bleed() const override;
    double surfaceOpacity() const override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refresh();
    void place();
    void onFinished();
    void openFinish(const QString& label);
    void openSheet();
    int naturalWidth() const;

    std::optional<CookTick> m_last;
    std::optional<CookTick> m_shown;
    bool m_visible = false;
    bool m_placed = false;
    MotionValue* m_slide;
    MotionValue* m_fade;
    QPointer<QWidget> m_watched;
    QPointer<Route> m_finish;
};

// The finish dialog's content: "⏰ 时间到", the label and "好".
class CookTimerDoneDialog : public QWidget {
    Q_OBJECT
public:
    explicit CookTimerDoneDialog(const QString& label, QWidget* parent = nullptr);
    Pressable* okButton() const { return m_ok; }
    QString label() const { return m_label; }

    // Opens it on the root navigator (tapping outside closes it too).
    static Route* push(const QWidget* context, const QString& label);

private:
    QString m_label;
    Pressable* m_ok = nullptr;
};
