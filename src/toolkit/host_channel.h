#pragma once
// In-process registry of named host channels ("com.vorel.vask/memory",
// "com.vorel.vask/timer"). The native runner, or a test, installs a handler;
// calling a channel without one reports "missing".

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class HostChannels {
public:
    using Handler = std::function<QVariant(const QString& method, const QVariant& arguments)>;
    static void setHandler(const QString& channel, Handler handler);  // empty handler removes it
    static bool hasHandler(const QString& channel);
    // nullopt when no handler is installed (the channel is missing).
    static std::optional<QVariant> invoke(const QString& channel, const QString& method, const QVariant& arguments = {});
};

inline const QString kMemoryChannel = QStringLiteral("com.vorel.vask/memory");
inline const QString kTimerChannel = QStringLiteral("com.vorel.vask/timer");
