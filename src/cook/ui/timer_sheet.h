#pragma once
// The cooking countdown's two sheets: the manage sheet the capsule opens
// ("计时中": add a minute or five, change the time, cancel), and the minutes
// sheet ("设定计时": a wheel of 1 to 180 minutes) behind "修改时间" and the
// detail view's "自定义计时".

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

#include "cook/cook_timer.h"

class AccentButton;
class Pressable;
class TovraLabel;
class TovraTextButton;
class TovraWheelPicker;

// The chosen minutes (1 to 180), or none when dismissed.
QCoro::Task<std::optional<int>> showTimerMinutesSheet(QWidget* context, int initialMinutes);
// Completes when the sheet closes; acts on CookTimer::instance() itself.
QCoro::Task<> showTimerManageSheet(QWidget* context);

class CookTimerMinutesSheet : public QWidget {
    Q_OBJECT
public:
    explicit CookTimerMinutesSheet(int initialMinutes, QWidget* parent = nullptr);
    int chosen() const { return m_chosen; }
    TovraWheelPicker* wheel() const { return m_wheel; }
    AccentButton* startButton() const { return m_start; }
    TovraTextButton* cancelButton() const { return m_cancel; }

    static constexpr int kHeight = 342;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* m_panel = nullptr;
    TovraWheelPicker* m_wheel = nullptr;
    AccentButton* m_start = nullptr;
    TovraTextButton* m_cancel = nullptr;
    int m_chosen = 1;
};

class CookTimerManageSheet : public QWidget {
    Q_OBJECT
public:
    // "修改时间" leaves here the label and the minutes the wheel opens on.
    struct Change {
        QString label;
        int minutes = 1;
    };
    explicit CookTimerManageSheet(std::shared_ptr<std::optional<Change>> change = {}, QWidget* parent = nullptr);

    bool running() const;
    QString timeText() const;
    QString remainingText() const;
    QString labelText() const;
    Pressable* button(const QString& objectName) const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void refresh();
    void changeTime();

    std::shared_ptr<std::optional<Change>> m_change;
    std::optional<CookTick> m_tick;  // the tick the sheet was last built with
    QWidget* m_panel = nullptr;
    QWidget* m_runningBox = nullptr;
    QWidget* m_endedBox = nullptr;
    QWidget* m_label = nullptr;
    TovraLabel* m_time = nullptr;
    TovraLabel* m_remaining = nullptr;
};
