#pragma once
// GET requests outside the back end (public services, the object storage,
// pictures): no token, no cookies, redirects only as safe as the request,
// a total time limit, and the raw outcome for the caller to judge.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

struct PublicReply {
    enum class Outcome { Reply, TimedOut, NetworkError };
    Outcome outcome = Outcome::NetworkError;
    // HTTP status; 0 when no reply arrived.
    int status = 0;
    QByteArray body;
    // The body went over maxBytes (the outcome is then NetworkError).
    bool tooLarge = false;

    bool ok() const { return outcome == Outcome::Reply && status == 200; }
};

struct PublicGetOptions {
    // A body larger than this is broken off and counts as no reply (0: no cap).
    qint64 maxBytes = 0;
    // JSON services get an Accept header and our user agent; downloads of
    // files send no header of ours.
    bool json = true;
    // Replaces the Accept header (e.g. "application/xml"). A plain pointer
    // keeps the options trivially destructible: GCC 12 destroys temporaries
    // in co_await expressions twice.
    const char* accept = nullptr;
};

// Closing it breaks off the transfers it was given to, like closing a client.
class PublicHttpClient : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void close();
    bool isClosed() const { return m_closed; }
signals:
    void closed();

private:
    bool m_closed = false;
};

struct PublicStreamReply {
    enum class Outcome {
        Complete,      // the whole body arrived (any status: check it)
        HeadTimedOut,  // no response head within the head limit
        IdleTimedOut,  // the body stalled longer than the idle limit
        NetworkError,  // no response head arrived
        BrokenOff,     // the body broke off part-way
        Stopped,       // the chunk sink refused a chunk
        Closed,        // the client was closed
    };
    Outcome outcome = Outcome::NetworkError;
    int status = 0;
    // Content-Length of the reply; -1 when it gave none.
    qint64 contentLength = -1;
    qint64 received = 0;
};

struct PublicStreamOptions {
    std::chrono::milliseconds headLimit{30000};
    std::chrono::milliseconds idleLimit{30000};
    // A 200 head arrived: its content length, or -1.
    std::function<void(qint64 contentLength)> onHead{};
    // One chunk of a 200 body; false stops the transfer.
    std::function<bool(const QByteArray& chunk)> onChunk{};
    QPointer<PublicHttpClient> client{};
};

class PublicHttp {
public:
    // Never throws: every failure is described by the reply. Only http(s)
    // addresses with a host are fetched.
    static QCoro::Task<PublicReply> get(QUrl url, std::chrono::milliseconds limit, PublicGetOptions options = {});
    // A download that never holds the body: chunks go to onChunk as they
    // arrive. No header of ours is sent. Never throws.
    static QCoro::Task<PublicStreamReply> stream(QUrl url, PublicStreamOptions options);
};
