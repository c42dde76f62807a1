#pragma once
// The liquid-merge game's host side without views: its document assembled
// from the asset files, and the live state the page reports (progress,
// score, best, next pieces) with the single score submission at a time.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>

#include "toolkit/notifier.h"

namespace LiquidWeb {

inline constexpr const char* kGame = "gliquid";
inline constexpr const char* kBoard = "liquid";
inline constexpr const char* kOrigin = "https://rezar.tovra.invalid/";

struct Assets {
    QString html;
    QString css;
    QString audio, softbody, game;  // the scripts, in load order
};

// The asset paths: skeleton, style sheet, then audio, softbody and game.
const QStringList& assetPaths();
// Every "</script" written as "<\/script", whatever its letter case.
QString escapeScriptEndAnyCase(const QString& text);
// The document; raises WebBridgeError("liquid2048 脚本内联失败") when a
// script tag is left over.
QString assembleDocument(const Assets& assets, bool darkMode);

using Reader = std::function<QCoro::Task<QString>(QString path)>;
// Loads the assets (from the app's resources unless a reader is given) and
// assembles them.
QCoro::Task<QString> buildDocument(bool darkMode, Reader reader = {});

// Scripts the host evaluates in the page.
QString themeScript(bool dark);
QString standardShellScript();
QString restartScript();
QString selectionGuardScript();

}  // namespace LiquidWeb

// The live state behind the frame's three pills and the presence line.
class LiquidLiveState : public QObject {
    Q_OBJECT
public:
    explicit LiquidLiveState(QObject* parent = nullptr);

    bool scoreSubmitting() const { return m_submitting; }
    int liveScore() const { return m_score; }
    int liveBest() const { return m_best; }
    const QList<int>& liveNext() const { return m_next; }
    ValueNotifier<QString>& liveProgress() { return m_progress; }

    // A number truncated; anything else read as integer text; 0 otherwise.
    static int asInt(const QJsonValue& v);
    // Applies one report; whether score, best or the next pieces changed
    // (the progress text changes the notifier only).
    bool applyLiveState(const QJsonValue& report);

    // The three pills' texts: score, the higher of best and score, the next
    // pieces joined by "·" (or "—").
    QString scoreText() const { return QString::number(m_score); }
    QString bestText() const { return QString::number(std::max(m_best, m_score)); }
    QString nextText() const;

    // Submits a finished round's score: one at a time; a score below 1 only
    // counts the round. toast gets the message to show once the answer is in
    // (not called when the state is gone by then).
    QCoro::Task<QJsonObject> submitLiquidScore(int score, std::function<void(QString)> toast = {});

signals:
    // Score, best or next pieces changed.
    void changed();

private:
    bool m_submitting = false;
    int m_score = 0;
    int m_best = 0;
    QList<int> m_next;
    ValueNotifier<QString> m_progress{QStringLiteral("开局准备中")};
};
