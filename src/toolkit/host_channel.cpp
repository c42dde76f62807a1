/*
 * Maps channel names to handlers in one process-wide table and forwards each call to the handler
 * found.
 */
#include "toolkit/host_channel.h"

#include <QHash>

// Built on first use, so handlers can be registered during static initialisation.
static QHash<QString, HostChannels::Handler>& hostChannelHandlers() {
    static QHash<QString, HostChannels::Handler> h;
    return h;
}

void HostChannels::setHandler(const QString& channel, Handler handler) {
    // An empty std::function tests false, so it clears the entry.
    if (handler) hostChannelHandlers().insert(channel, std::move(handler));
    else hostChannelHandlers().remove(channel);
}

bool HostChannels::hasHandler(const QString& channel) { return hostChannelHandlers().contains(channel); }

std::optional<QVariant> HostChannels::invoke(const QString& channel, const QString& method, const QVariant& arguments) {
    auto it = hostChannelHandlers().find(channel);
    if (it == hostChannelHandlers().end()) return std::nullopt;
    Handler h = it.value();  // a handler may replace itself while running
    return h(method, arguments);
}
