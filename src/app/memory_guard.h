#pragma once
// Releases image memory when the host asks ("trim" on the memory channel)
// and when the app is paused or hidden; tells the app state about the
// foreground.

#include <QObject>
#include <functional>

class MemoryGuard : public QObject {
    Q_OBJECT
public:
    explicit MemoryGuard(QObject* parent = nullptr);
    ~MemoryGuard() override;

    // Other image memories (image store, blend image) register here.
    static void addTrimHandler(const QString& name, std::function<void()> handler);
    static void removeTrimHandler(const QString& name);

    void trim();
    void onLifecycle(Qt::ApplicationState state);
};
