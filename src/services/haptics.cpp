/*
 * Asks the host for a pulse and uses the fallback function when the host does not make it. Under
 * the test flag nothing happens unless a test lifts that.
 */
#include "services/haptics.h"

#include "services/platform_native.h"
#include "toolkit/host_channel.h"

#include <QVariantMap>

namespace {
// Once set, trigger() goes straight to the fallback until resetForTests().
bool g_missing = false;
bool g_ignoreTestFlag = false;
std::function<void(const QString&)> g_fallback;
}  // namespace

QCoro::Task<> Haptics::done() { return trigger(QStringLiteral("done"), QStringLiteral("medium")); }
QCoro::Task<> Haptics::breath() { return trigger(QStringLiteral("breath"), QStringLiteral("light")); }

void Haptics::impact(const QString& kind) {
    if (Platform::isTest() && !g_ignoreTestFlag) return;
    if (g_fallback) g_fallback(kind);
}

bool Haptics::channelMissing() { return g_missing; }
void Haptics::setFallbackForTests(std::function<void(const QString&)> f) { g_fallback = std::move(f); }
void Haptics::setIgnoreTestFlagForTests(bool ignore) { g_ignoreTestFlag = ignore; }
void Haptics::resetForTests() {
    g_missing = false;
    g_fallback = {};
    g_ignoreTestFlag = false;
}

QCoro::Task<> Haptics::trigger(const QString& kind, const QString& fallbackImpact) {
    if (Platform::isTest() && !g_ignoreTestFlag) co_return;
    if (!g_missing) {
        const auto answer = HostChannels::invoke(kTimerChannel, QStringLiteral("vibrate"), QVariantMap{{QStringLiteral("kind"), kind}});
        if (!answer) {
            // No answer at all marks the channel as missing for later calls too, while any other
            // answer leaves it in use.
            g_missing = true;
        } else if (answer->typeId() == QMetaType::Bool && answer->toBool()) {
            // Only a boolean true means the host made the pulse; false or another type goes on to
            // the fallback.
            co_return;
        }
    }
    if (g_fallback) g_fallback(fallbackImpact);
    co_return;
}
