#pragma once
// Releases image memory when the host asks ("trim" on the memory channel)
// and when the app is paused or hidden; tells the app state about the
// foreground.

#include <QObject>

class MemoryGuard : public QObject {
    Q_OBJECT
public:
    explicit MemoryGuard(QObject* parent = nullptr);
    ~MemoryGuard() override;


    void trim();
    void onLifecycle(Qt::ApplicationState state);
};
