#pragma once
// A GameResults that records what a mini-game reports: its sounds, the
// bests it saves (kept only when higher, as the app state does) and its
// score submissions.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

#include "games/game_results.h"

namespace tovra::test {

struct GameResultsLog {
    QStringList sounds;
    QList<std::pair<QString, int>> saved;
    QList<std::pair<QString, int>> submitted;
    QHash<QString, int> bests;

    GameResults results() {
        GameResults r;
        r.play = [this](const QString& s) { sounds.append(s); };
        r.localBest = [this](const QString& key) { return bests.value(key, 0); };
        r.saveLocalBest = [this](const QString& key, int score) {
            saved.append({key, score});
            if (score > bests.value(key, 0)) bests.insert(key, score);
        };
        r.submitScore = [this](const QString& key, int score, bool) { submitted.append({key, score}); };
        r.noteGameRound = [] {};
        return r;
    }
    void clear() {
        sounds.clear();
        saved.clear();
        submitted.clear();
    }
};

}  // namespace tovra::test
