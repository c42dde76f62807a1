#pragma once
// Start-up readiness lines for the start-up benchmark, off unless
// TOVRA_STARTUP_PROBE is set: "tovra-startup main" when main is entered,
// "tovra-startup first-frame" on stderr once the first paint of the window is
// done, "tovra-startup boot-start" when the boot gate starts counting its
// minimum splash, "tovra-startup usable <view>" once the first view that
// takes input has painted. Header-only: the benchmark's bare
// Qt window prints the same lines without linking the app.

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>

class StartupProbe : public QObject {
public:
    static bool enabled() {
        static const bool on = qEnvironmentVariableIsSet("TOVRA_STARTUP_PROBE");
        return on;
    }
    // Prints line now.
    static void mark(const char* line) {
        if (!enabled()) return;
        std::fprintf(stderr, "tovra-startup %s\n", line);
        std::fflush(stderr);
    }
    // Prints line once target (or anything inside it) has finished a paint.
    static void afterNextPaint(QWidget* target, QByteArray line) {
        if (!enabled() || !target) return;
        new StartupProbe(target, std::move(line));
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen && m_target && watched->isWidgetType() &&
            (watched == m_target || m_target->isAncestorOf(static_cast<QWidget*>(watched)))) {
            m_seen = true;
            QCoreApplication::instance()->removeEventFilter(this);
            // Runs once this paint and its flush are done.
            QTimer::singleShot(0, this, [this] {
                std::fprintf(stderr, "tovra-startup %s\n", m_line.constData());
                std::fflush(stderr);
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    StartupProbe(QWidget* target, QByteArray line) : QObject(target), m_target(target), m_line(std::move(line)) {
        // The target itself may never paint when its children cover it.
        QCoreApplication::instance()->installEventFilter(this);
        target->update();
    }
    QPointer<QWidget> m_target;
    QByteArray m_line;
    bool m_seen = false;
};
