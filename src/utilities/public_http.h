#pragma once
// GET requests to the public services (weather, geocoding): no back-end
// token, a total time limit, and the raw outcome for the caller to judge.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>

struct PublicReply {
    enum class Outcome { Reply, TimedOut, NetworkError };
    Outcome outcome = Outcome::NetworkError;
    // HTTP status; 0 when no reply arrived.
    int status = 0;
    QByteArray body;

    bool ok() const { return outcome == Outcome::Reply && status == 200; }
};

class PublicHttp {
public:
    // Never throws: every failure is described by the reply.
    static QCoro::Task<PublicReply> get(QUrl url, std::chrono::milliseconds limit);
    // The shortest decimal text that reads back as the same double; an
    // integral value keeps ".0" (21.4735 -> "21.4735", 21 -> "21.0").
    static QString decimal(double value);
};
