/*
 * Takes a page's call from call() through run() to dispatch(), which finds the handler by name,
 * checks the arguments and awaits the handler's task. An answer, a refusal or a thrown error ends
 * as one WebBridgeResult, which run() emits as reply() under the same id. The bridge can be
 * destroyed while a handler is suspended, so both coroutines hold a QPointer and test it before
 * they touch a member again.
 */
#include "games/web_bridge.h"

#include <QJsonDocument>
#include <QPointer>
#include <algorithm>

#include "toolkit/failure_text.h"

WebBridge::WebBridge(QObject* parent) : QObject(parent) {}

void WebBridge::add(const QString& name, Handler handler) {
    // An empty handler takes the name out, so dispatch() never finds one it cannot call.
    if (handler) m_handlers.insert(name, std::move(handler));
    else m_handlers.remove(name);
}

QJsonValue webArg(const QJsonArray& args, int i) {
    return i >= 0 && i < args.size() ? args.at(i) : QJsonValue(QJsonValue::Undefined);
}

QString documentWithKeptBest(const QString& document, int best) {
    const QString script = QStringLiteral("<script>window.tovraKeptBest=%1;</script>").arg(std::max(0, best));
    const qsizetype head = document.indexOf(QLatin1String("<head>"));
    if (head < 0) return script + document;
    QString out = document;
    // The 6 is the length of "<head>": found at 6 in "<html><head>", it puts the script at 12,
    // ahead of the rest of the head.
    out.insert(head + 6, script);
    return out;
}

QCoro::Task<WebBridgeResult> WebBridge::dispatch(QString name, QString argsJson) {
    const auto handler = m_handlers.constFind(name);
    if (handler == m_handlers.cend()) co_return WebBridgeResult{.ok = false, .value = {}, .error = QStringLiteral("未知的调用：") + name.left(40)};
    // The limit counts UTF-8 bytes, so a Chinese character from the common range takes three.
    const QByteArray bytes = argsJson.toUtf8();
    if (bytes.size() > kMaxArgsBytes) co_return WebBridgeResult{.ok = false, .value = {}, .error = QStringLiteral("调用参数过大")};
    QJsonParseError err{};
    const QJsonDocument doc = bytes.trimmed().isEmpty() ? QJsonDocument(QJsonArray()) : QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        co_return WebBridgeResult{.ok = false, .value = {}, .error = QStringLiteral("调用参数格式有误")};
    if (m_inFlight >= kMaxInFlight) co_return WebBridgeResult{.ok = false, .value = {}, .error = QStringLiteral("调用过于频繁")};
    // The handler is copied: the page may replace handlers while one runs.
    const Handler run = *handler;
    // Counted only after the last refusal, so the early returns above have nothing to undo.
    ++m_inFlight;
    QPointer<WebBridge> self(this);
    WebBridgeResult result;
    try {
        // Named tasks throughout: temporaries inside a co_await expression
        // are not safe with this compiler.
        QCoro::Task<QJsonValue> call = run(doc.array());
        result.value = co_await std::move(call);
        result.ok = true;
    } catch (const std::exception& e) {
        result.error = failureText(e);
    } catch (...) {
        result.error = QStringLiteral("未知错误");
    }
    // Reached after a caught exception too, so a failed call also frees its place.
    if (self) --m_inFlight;
    co_return result;
}

void WebBridge::call(int id, const QString& name, const QString& argsJson) { run(id, name, argsJson); }

QCoro::Task<> WebBridge::run(int id, QString name, QString argsJson) {
    QPointer<WebBridge> self(this);
    QCoro::Task<WebBridgeResult> call = dispatch(std::move(name), std::move(argsJson));
    const WebBridgeResult r = co_await std::move(call);
    if (!self) co_return;
    const QJsonValue payload = r.ok ? r.value : QJsonValue(r.error);
    // Wrapped in a list so any value (a bare number, null) stays valid JSON.
    const QByteArray json = QJsonDocument(QJsonArray{payload}).toJson(QJsonDocument::Compact);
    // Cuts off the list's brackets: [5] becomes 5.
    emit reply(id, r.ok, QString::fromUtf8(json.mid(1, json.size() - 2)));
}
