#pragma once
// The boot views of the web-view games, in the game's colours: the arc boot
// view (a turning ring with a speedometer, one label per boot phase), the
// linear boot view (an indeterminate bar) and the error view with its action.

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class GameActionButton;
class MotionValue;

class GameWebArcBoot : public QWidget {
    Q_OBJECT
public:
    GameWebArcBoot(int phase, QStringList labels, QString subtitle, QWidget* parent = nullptr);
    void setPhase(int phase);
    int phase() const { return m_phase; }
    // The label of the current phase (phase clamped to 0..2).
    QString label() const;
    QString subtitle() const { return m_subtitle; }
    // The controller's value, 0..1 over 1400 ms, repeating.
    double spin() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int m_phase;
    QStringList m_labels;
    QString m_subtitle;
    MotionValue* m_c;
};

class GameWebLinearBoot : public QWidget {
    Q_OBJECT
public:
    GameWebLinearBoot(QString title, QString subtitle, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QString m_title, m_subtitle;
    MotionValue* m_run;
};

struct GameWebBootErrorArgs {
    QString title;
    QString message;
    QString actionLabel;
    std::function<void()> onAction;
    QMargins padding;
    std::optional<int> maxLines;
    double gapAfterTitle = 8;
    double gapAfterMessage = 16;
};

class GameWebBootError : public QWidget {
    Q_OBJECT
public:
    explicit GameWebBootError(GameWebBootErrorArgs args, QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString title() const { return m_args.title; }
    QString message() const { return m_args.message; }
    GameActionButton* actionButton() const { return m_action; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    // The column's rectangles: title, message and button.
    void layoutColumn(QRectF* title, QRectF* message, QRect* button) const;
    GameWebBootErrorArgs m_args;
    GameActionButton* m_action;
};
