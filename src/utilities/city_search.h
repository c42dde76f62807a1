#pragma once
// Finding a weather place by name: the Open-Meteo geocoding search with a
// chain of shorter queries for Chinese place names, and the fixed list of
// popular cities the picker offers. The search keeps no state.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>

struct CityHit {
    QString name;
    double lat = 0;
    double lon = 0;
    QString admin;  // "region · country"; empty for the popular cities
    // The admin line does not count.
    bool operator==(const CityHit& o) const { return name == o.name && lat == o.lat && lon == o.lon; }
};

// A request of the chain failed (no reply, time-out, bad status or body).
class CitySearchException : public std::exception {
public:
    explicit CitySearchException(QString message) : message(std::move(message)), m_what(this->message.toUtf8()) {}
    QString message;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

class CitySearch {
public:
    static const QList<CityHit>& popularCities();
    // Drops the first administrative suffix that leaves at least two
    // characters ("广州市天河区" -> "广州市天河"); else the text unchanged.
    static QString stripAdminSuffix(const QString& text);
    // The queries of the chain for a trimmed text, in order.
    static QStringList fallbackQueries(const QString& text);
    // Tries the queries one after another until one gives hits; empty when
    // none does. A failed request ends the chain with its error.
    static QCoro::Task<QList<CityHit>> searchWithFallback(QString text);
    // One geocoding request (at most 10 hits, duplicates dropped).
    static QCoro::Task<QList<CityHit>> fetchHits(QString query);
    // The hits of a reply body; throws CitySearchException on a coordinate
    // that is present but not a number.
    static QList<CityHit> parseHits(const QByteArray& body);

    // Scheme and host of the geocoding service; empty means the built-in
    // host, which inside the test harness is none.
    static QString host();
    static void setHost(const QString& host);
    static std::chrono::milliseconds& requestTimeout();  // 6 s
};
