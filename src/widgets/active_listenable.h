#pragma once
// ActiveListenableBuilder: refreshes its part of the screen when a notifier
// fires, but only while that part is on show. A page covered by another
// page is hidden by the navigator, so its changes are skipped; the first
// time it shows again it refreshes once to catch up.

#include <QPointer>
#include <QWidget>
#include <functional>

class Notifier;

class ActiveListenableBuilder : public QWidget {
    Q_OBJECT
public:
    // `refresh` updates the child (or anything else) from the notifier.
    ActiveListenableBuilder(Notifier* notifier, std::function<void()> refresh, QWidget* child = nullptr,
                            QWidget* parent = nullptr);

    void setNotifier(Notifier* notifier);
    bool isActive() const { return isVisible(); }
    int refreshCount() const { return m_refreshes; }
    QWidget* child() const { return m_child; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void onChanged();

    QPointer<Notifier> m_notifier;
    std::function<void()> m_refresh;
    QWidget* m_child = nullptr;
    QMetaObject::Connection m_connection;
    bool m_missed = false;
    int m_refreshes = 0;
};
