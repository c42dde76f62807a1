#pragma once
// The brake game's host side without views: the one document assembled from
// its four asset files, the process-wide cache of that document (shared by
// the shell's warm-up, every page and every retry), the score answer and the
// board rows the page's handlers give.

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

namespace BrakeWeb {

inline constexpr const char* kGame = "gbrake";
inline constexpr const char* kBoard = "brake";
// The fixed origin the document loads under; it never resolves.
inline constexpr const char* kOrigin = "https://dazo.tovra.invalid/";

struct Assets {
    QString html;    // the page skeleton
    QString js;      // the game module
    QString css;     // the style sheet
    QString bridge;  // the page's side of the handlers
};

// The asset paths in load order: skeleton, game, style sheet, bridge.
const QStringList& assetPaths();
// One self-contained document from the four texts.
QString assembleDocument(const Assets& assets);
// "</script" written as "<\/script" (exactly as cased).
QString escapeScriptEnd(QString text);

}  // namespace BrakeWeb

// The shared assembly. text() answers the cached document, joins the
// assembly under way, or starts one; a failed assembly is not kept, so the
// next request assembles again, and every caller that shared it sees the
// failure.
class BrakeBundle {
public:
    using Reader = std::function<QCoro::Task<QString>(QString path)>;

    static QCoro::Task<QString> text();
    // Completes once the document is cached or its assembly failed; never raises.
    static QCoro::Task<> prewarm();

    static std::optional<QString> cached();
    static bool pending();
    // Assemblies started in this process (tests).
    static int assemblies();
    // Reads an asset as UTF-8 (the app's resources unless replaced).
    static void setReaderForTests(Reader reader);
    static void resetForTests();
};

// The shell's warm-up entry to the shared assembly.
QCoro::Task<> prewarmBrakeBundle();

// The answer to a score report: {"ok", "score", "best", "rank"}, {"ok":
// false, "failed": true} for a failed run, {"ok": false, "err": "empty
// score"} when there is nothing to submit. A value of the wrong type raises
// WebBridgeError.
QCoro::Task<QJsonObject> submitBrakeScore(QJsonValue report);
// At most `limit` board entries from the rows (skipping non-objects).
QJsonArray brakeBoardEntries(const QJsonValue& rows, int limit);

// The page's board ("tovraLeaderboard"): first argument the rows wanted.
QCoro::Task<QJsonValue> brakeLeaderboardAnswer(QJsonArray args);
// A presence report for the brake game ("tovraLive"); {"list": []} on failure.
QCoro::Task<QJsonValue> brakeLiveAnswer();
