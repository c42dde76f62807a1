#pragma once
// Where the user is, for the weather: the device's position first, else a
// place derived from the network address, named by a public client-side
// reverse-geocoding service (BigDataCloud). Nothing is cached between calls.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>
#include <utility>

struct GeoLocation {
    double lat = 0;
    double lon = 0;
    QString city;  // may be empty when no name was found
};

struct IpLocation {
    double lat = 0;
    double lon = 0;
    QString city;
};

class LocationService {
public:
    // The device position (permission, current, else last known), otherwise
    // the network-address location; none when both fail. Never fails.
    static QCoro::Task<std::optional<GeoLocation>> current();

    static QCoro::Task<std::optional<GeoLocation>> _fromDevice();
    static QCoro::Task<std::optional<GeoLocation>> _currentWindows();
    static QCoro::Task<std::optional<GeoLocation>> _currentWithGeolocator();
    static QCoro::Task<std::optional<GeoLocation>> _fromIp();

    // Limits: the whole device path (20 s), its position request (10 s) and
    // the whole network-address path (8 s).
    static std::chrono::milliseconds& deviceLimit();
    static std::chrono::milliseconds& positionLimit();
    static std::chrono::milliseconds& ipLimit();

    // The program is ending: every lookup still waiting answers none now, and
    // so does every later one, so nothing stays suspended past the end.
    static void endAll();
    // Lookups (and the device work inside them) not yet ended.
    static int running();
    static void resetForTests();
};

class GeoLookup {
public:
    using Query = QList<std::pair<QString, QString>>;

    // The caller's place by its network address; none without a usable answer.
    static QCoro::Task<std::optional<IpLocation>> fromIp();
    // The short name of the place at the coordinates; empty when none. Never fails.
    static QCoro::Task<QString> cityFromCoords(double lat, double lon);
    // The reply object of the service, or none. Never fails.
    static QCoro::Task<std::optional<QJsonObject>> _bigDataCloud(Query query);
    // Trims and drops one administrative suffix: "北京市" -> "北京".
    static QString normalizeCity(const QString& name);

    // Scheme and host of the service. Empty means the built-in host, which
    // inside the test harness is none at all.
    static QString host();
    static void setHost(const QString& host);
    // Limit of one call (6 s).
    static std::chrono::milliseconds& requestLimit();
};
