/*
 * Finds where the machine is, by the device's position first and by its network address second,
 * and names the city through a web lookup. current runs the two paths in turn, each inside
 * withinLimit, which races a task against a timer over a shared gate and turns a failure or a late
 * answer into none. The process-wide Lookups record counts work in progress and lists the gates
 * being waited on, so endAll can release those waits; from then on current answers none until
 * resetForTests.
 */
#include "utilities/location_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QStringDecoder>
#include <QTimer>
#include <QUrlQuery>
#include <memory>
#include <utility>

#include "services/platform_native.h"
#include "services/public_http.h"
#include "utilities/async_gate.h"
#include "utilities/position_provider.h"
#include "utils/links.h"
#include "utils/number_format.h"

namespace {

QString& hostOverride() {
    static QString h;
    return h;
}

struct Lookups {
    bool ended = false;
    int running = 0;
    AsyncGateList limits;  // limits still waited on
};
Lookups& lookups() {
    static Lookups l;
    return l;
}

// Counts one coroutine for as long as its frame lives, so an early return or an exception lowers
// the count too. Copying is barred because a copy would lower it twice. While the device position
// is awaited, one call of current counts 3: itself and the two nested settle runs.
struct Running {
    Running() { ++lookups().running; }
    ~Running() { --lookups().running; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

// Shared by the waiter and settle; the gate opens once, for the answer, the time limit or endAll,
// whichever comes first.
template <typename T>
struct Limited {
    std::shared_ptr<AsyncGate> gate = std::make_shared<AsyncGate>();
    std::optional<T> value;
};

template <typename T>
QCoro::Task<> settle(QCoro::Task<std::optional<T>> task, std::shared_ptr<Limited<T>> state) {
    // Held until the task really ends, so running() still includes a task whose limit has passed.
    const Running counted;
    std::optional<T> value;
    try {
        value = co_await std::move(task);
    } catch (...) {
    }
    if (state->gate->isOpen()) co_return;  // the limit passed first
    // The value has to be stored before the gate opens, since the waiter reads it on resuming. A
    // task that threw stores none and still opens the gate, sparing the waiter the rest of the
    // limit.
    state->value = std::move(value);
    state->gate->open();
}

// The task's answer, or none when it fails or the limit passes first. A late
// task runs on to its end and its answer is dropped.
template <typename T>
QCoro::Task<std::optional<T>> withinLimit(QCoro::Task<std::optional<T>> task, std::chrono::milliseconds limit) {
    auto state = std::make_shared<Limited<T>>();
    // The returned task is not kept: a QCoro coroutine starts at once and runs on detached. If it
    // finishes without suspending, the gate is already open and no timer is needed.
    settle(std::move(task), state);
    if (!state->gate->isOpen()) {
        std::weak_ptr<Limited<T>> weak = state;
        // The weak pointer keeps a pending timer from holding the state after both sides are done;
        // it then fires without effect.
        QTimer::singleShot(limit, [weak] {
            if (auto s = weak.lock()) s->gate->open();
        });
        // Registered so that endAll can end this wait early; the value is then still empty and the
        // caller gets none.
        lookups().limits.add(state->gate);
        co_await AsyncGate::wait(state->gate);
    }
    const std::optional<T> value = state->value;
    co_return value;
}

QString textOf(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    // The shortest form that reads back to the same number, so 12.0 gives "12".
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    // Null and absent fields become empty text, which makes cityOf try its next key.
    return {};
}

// The first non-empty short name among the reply's place fields.
QString cityOf(const QJsonObject& reply) {
    // Goes from the narrower names to the region: an empty city with locality 惠州市 gives 惠州.
    for (const char* key : {"city", "locality", "principalSubdivision"}) {
        const QString name = GeoLookup::normalizeCity(textOf(reply.value(QLatin1String(key))));
        if (!name.isEmpty()) return name;
    }
    return {};
}

QCoro::Task<std::optional<GeoPosition>> askPosition(PositionProvider* provider, std::chrono::milliseconds limit) {
    // Wrapped in a coroutine so that a throw from the provider lands in the returned task, where
    // settle turns it into none.
    const std::optional<GeoPosition> position = co_await provider->currentPosition(limit);
    co_return position;
}

}  // namespace

// ---------------------------------------------------------------- LocationService

std::chrono::milliseconds& LocationService::deviceLimit() {
    // Spans the whole device path: permission, position and city name. The defaults of 10 s for
    // the position and 6 s for the name request leave 4 s for the rest.
    static std::chrono::milliseconds limit{20000};
    return limit;
}

std::chrono::milliseconds& LocationService::positionLimit() {
    static std::chrono::milliseconds limit{10000};
    return limit;
}

std::chrono::milliseconds& LocationService::ipLimit() {
    static std::chrono::milliseconds limit{8000};
    return limit;
}

void LocationService::endAll() {
    Lookups& l = lookups();
    // Set before the gates open: a waiter that resumes from the device path goes on to _fromIp,
    // which must already see the flag.
    l.ended = true;
    PositionProvider::endAll();
    l.limits.openAll();
}

int LocationService::running() { return lookups().running; }

void LocationService::resetForTests() {
    lookups().ended = false;
    PositionProvider::resetForTests();
}

QCoro::Task<std::optional<GeoLocation>> LocationService::current() {
    if (lookups().ended) co_return std::nullopt;
    const Running counted;
    // Strictly one after the other: the network path only when the device gave nothing.
    const std::optional<GeoLocation> device = co_await _fromDevice();
    // Only the presence of a location counts, so a device position with an empty city name still
    // wins and the network path is not tried.
    if (device) co_return device;
    const std::optional<GeoLocation> ip = co_await _fromIp();
    co_return ip;
}

QCoro::Task<std::optional<GeoLocation>> LocationService::_fromDevice() {
    const std::chrono::milliseconds limit = deviceLimit();
    const std::optional<GeoLocation> location = co_await withinLimit(_currentWindows(), limit);
    co_return location;
}

// Not a coroutine: it passes the other method's task straight on.
QCoro::Task<std::optional<GeoLocation>> LocationService::_currentWindows() { return _currentWithGeolocator(); }

QCoro::Task<std::optional<GeoLocation>> LocationService::_currentWithGeolocator() {
    PositionProvider* provider = &PositionProvider::instance();

    LocationPermission state = LocationPermission::denied;
    try {
        state = co_await provider->checkPermission();
    } catch (...) {
        state = LocationPermission::denied;
    }
    // A failed check counts as denied and so still leads to a request; only a failed or refused
    // request ends here. A state other than denied is never asked about again.
    if (state == LocationPermission::denied) {
        try {
            state = co_await provider->requestPermission();
        } catch (...) {
            state = LocationPermission::denied;
        }
    }
    if (state != LocationPermission::whileInUse && state != LocationPermission::always) co_return std::nullopt;

    const std::chrono::milliseconds limit = positionLimit();
    // The limit goes to the provider and is also enforced here, so a provider that overruns it
    // cannot hold up the fallback below.
    std::optional<GeoPosition> position = co_await withinLimit(askPosition(provider, limit), limit);

    bool failed = false;
    try {
        // Reached with no position after a failure or a time-out alike; an older fix is then
        // accepted.
        if (!position) position = co_await provider->lastKnownPosition();
    } catch (...) {
        failed = true;
    }
    if (failed || !position) co_return std::nullopt;

    const QString name = co_await GeoLookup::cityFromCoords(position->lat, position->lon);
    // When the name lookup fails the city is empty, but the coordinates are still returned.
    const GeoLocation location{position->lat, position->lon, GeoLookup::normalizeCity(name)};
    co_return location;
}

QCoro::Task<std::optional<GeoLocation>> LocationService::_fromIp() {
    // Needed although current tested the flag at its start: endAll may have come during the device
    // path, and no new request should begin after it.
    if (lookups().ended) co_return std::nullopt;
    const std::chrono::milliseconds limit = ipLimit();
    const std::optional<IpLocation> ip = co_await withinLimit(GeoLookup::fromIp(), limit);
    if (!ip) co_return std::nullopt;
    const GeoLocation location{ip->lat, ip->lon, ip->city};
    co_return location;
}

// ---------------------------------------------------------------- GeoLookup

QString GeoLookup::host() {
    if (!hostOverride().isEmpty()) return hostOverride();
    // Under test the host is empty unless one was set, and _bigDataCloud then answers none without
    // a request.
    return Platform::isTest() ? QString() : QStringLiteral("https://api.bigdatacloud.net");
}

void GeoLookup::setHost(const QString& host) {
    // The path added later starts with a slash. An empty value removes the override.
    hostOverride() = withoutTrailingSlashes(host);
}

std::chrono::milliseconds& GeoLookup::requestLimit() {
    static std::chrono::milliseconds limit{6000};
    return limit;
}

QCoro::Task<std::optional<IpLocation>> GeoLookup::fromIp() {
    // No coordinates are sent, so the service places the caller by its network address.
    const Query query{{QStringLiteral("localityLanguage"), QStringLiteral("zh")}};
    const std::optional<QJsonObject> reply = co_await _bigDataCloud(query);
    if (!reply) co_return std::nullopt;
    const QJsonValue lat = reply->value(QStringLiteral("latitude"));
    const QJsonValue lon = reply->value(QStringLiteral("longitude"));
    if (!lat.isDouble() || !lon.isDouble()) co_return std::nullopt;
    // 0, 0 is where the service puts an address it cannot place.
    if (lat.toDouble() == 0 && lon.toDouble() == 0) co_return std::nullopt;
    const IpLocation location{lat.toDouble(), lon.toDouble(), cityOf(*reply)};
    co_return location;
}

QCoro::Task<QString> GeoLookup::cityFromCoords(double lat, double lon) {
    const Query query{{QStringLiteral("latitude"), NumberFormat::shortest(lat)},
                      {QStringLiteral("longitude"), NumberFormat::shortest(lon)},
                      {QStringLiteral("localityLanguage"), QStringLiteral("zh")}};
    const std::optional<QJsonObject> reply = co_await _bigDataCloud(query);
    // A failed request and a reply without a usable name look the same to the caller: empty text.
    const QString name = reply ? cityOf(*reply) : QString();
    co_return name;
}

QCoro::Task<std::optional<QJsonObject>> GeoLookup::_bigDataCloud(Query query) {
    const QString base = host();
    if (base.isEmpty()) co_return std::nullopt;
    QUrl url(base + QStringLiteral("/data/reverse-geocode-client"));
    QUrlQuery q;
    for (const auto& [key, value] : query) q.addQueryItem(key, value);
    url.setQuery(q);
    const std::chrono::milliseconds limit = requestLimit();
    const PublicReply reply = co_await PublicHttp::get(url, limit);
    if (!reply.ok()) co_return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)utf8.decode(reply.body);
    if (utf8.hasError()) co_return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &err);
    // Valid JSON that is not an object, such as an array, counts as no reply.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) co_return std::nullopt;
    const QJsonObject object = doc.object();
    co_return object;
}

QString GeoLookup::normalizeCity(const QString& name) {
    QString s = name.trimmed();
    if (s.isEmpty()) return {};
    for (const QString& suffix : {QStringLiteral("特别行政区"), QStringLiteral("自治州"), QStringLiteral("地区"),
                                  QStringLiteral("市"), QStringLiteral("县")}) {
        // At least two units must remain: 惠州市 (3 >= 1 + 2) becomes 惠州, while 沙市 (2) stays. One
        // suffix at most is removed, and 区 alone is not in the list, so 天河区 is kept whole.
        if (s.size() >= suffix.size() + 2 && s.endsWith(suffix)) {
            s.chop(suffix.size());
            break;
        }
    }
    return s.trimmed();
}
