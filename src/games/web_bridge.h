#pragma once
// The script-to-host handlers of a web-view game page. The page calls a
// handler by name with a JSON list of arguments through the bridge port (a
// QObject the web channel publishes); the answer, or the failure's text, goes
// back to the page under the call's id. Only the app's own documents get a
// port: the web view never publishes one to a page from elsewhere.
//
// Every call is checked before a handler sees it: an unknown name, arguments
// that are not a JSON list, arguments over kMaxArgsBytes and calls beyond
// kMaxInFlight at once are refused with a message and touch no state.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <functional>
#include <stdexcept>

// A handler's refusal of its arguments (a value of the wrong type).
class WebBridgeError : public std::runtime_error {
public:
    explicit WebBridgeError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct WebBridgeResult {
    bool ok = false;
    QJsonValue value;  // the answer when ok
    QString error;     // the failure's text otherwise
};

class WebBridge : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxArgsBytes = 16 * 1024;
    static constexpr int kMaxInFlight = 16;
    using Handler = std::function<QCoro::Task<QJsonValue>(QJsonArray args)>;

    explicit WebBridge(QObject* parent = nullptr);

    void add(const QString& name, Handler handler);
    bool has(const QString& name) const { return m_handlers.contains(name); }
    QStringList names() const { return m_handlers.keys(); }
    int inFlight() const { return m_inFlight; }

    // Checks and runs one call; never raises.
    QCoro::Task<WebBridgeResult> dispatch(QString name, QString argsJson);

    // The page's side: call(id, name, args) answers with reply(id, ok, json),
    // json being the answer or, when ok is false, the failure's text as a
    // JSON string.
    Q_INVOKABLE void call(int id, const QString& name, const QString& argsJson);

signals:
    void reply(int id, bool ok, const QString& json);

private:
    QCoro::Task<> run(int id, QString name, QString argsJson);
    QHash<QString, Handler> m_handlers;
    int m_inFlight = 0;
};

// The first argument of a call, undefined when there is none.
QJsonValue webArg(const QJsonArray& args, int i = 0);

// A game page's document with the best score the app keeps for it, as
// window.tovraKeptBest, set before any of the page's scripts run: the web
// profile keeps nothing across a restart, so the page starts from the app's.
QString documentWithKeptBest(const QString& document, int best);
