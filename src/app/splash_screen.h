#pragma once
// The views of the boot gate besides the pages it hands over to: the
// animated brand splash, the short "entering" view and the start-up failure
// with its retry button.

#include <QWidget>
#include <functional>
#include <optional>

class MotionValue;

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);
    // e: the entrance (eased), b: the breath (eased), t: the dots' clock.
    double enterValue() const;
    double breathValue() const;
    double dotsValue() const;
    // Alpha of loading dot i (0..2) at dots clock t.
    static int dotAlpha(double t, int i);
    static const QString& smallPrint();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;

private:
    void start();
    MotionValue* m_enter;
    MotionValue* m_breath;
    MotionValue* m_dots;
    bool m_started = false;
};

class EnteringHome : public QWidget {
    Q_OBJECT
public:
    explicit EnteringHome(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

class BootError : public QWidget {
    Q_OBJECT
public:
    BootError(const std::optional<QString>& error, std::function<void()> retry, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};
