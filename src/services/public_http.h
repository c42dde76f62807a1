#pragma once
// GET requests outside the back end (public services, the object storage,
// pictures): no token, no cookies, redirects only as safe as the request,
// a total time limit, and the raw outcome for the caller to judge.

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

struct PublicGetOptions {
    // A body larger than this is broken off and counts as no reply (0: no cap).
    qint64 maxBytes = 0;
    // JSON services get an Accept header and our user agent; downloads of
    // files send no header of ours.
    bool json = true;
};

class PublicHttp {
public:
    // Never throws: every failure is described by the reply. Only http(s)
    // addresses with a host are fetched.
    static QCoro::Task<PublicReply> get(QUrl url, std::chrono::milliseconds limit, PublicGetOptions options = {});
};
