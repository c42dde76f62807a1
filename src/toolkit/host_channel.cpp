#include "toolkit/host_channel.h"

#include <QHash>

static QHash<QString, HostChannels::Handler>& handlers() {
    static QHash<QString, HostChannels::Handler> h;
    return h;
}

void HostChannels::setHandler(const QString& channel, Handler handler) {
    if (handler) handlers().insert(channel, std::move(handler));
    else handlers().remove(channel);
}

bool HostChannels::hasHandler(const QString& channel) { return handlers().contains(channel); }

std::optional<QVariant> HostChannels::invoke(const QString& channel, const QString& method, const QVariant& arguments) {
    auto it = handlers().find(channel);
    if (it == handlers().end()) return std::nullopt;
    Handler h = it.value();  // a handler may replace itself while running
    return h(method, arguments);
}
