/*
 * Wires the games' callbacks to the real sound effects and the application state. The lambdas
 * capture nothing, so the returned struct can be copied and can outlive this call, and the
 * AppState instance is looked up anew on each use.
 */
#include "games/game_results.h"

#include "games/game_sfx.h"
#include "state/app_state.h"

using namespace Qt::StringLiterals;

GameResults GameResults::app() {
    GameResults r;
    // A name outside this chain plays nothing and reports nothing, so a new sound needs a branch
    // here.
    r.play = [](const QString& s) {
        if (s == u"flip"_s) GameSfx::flip();
        else if (s == u"match"_s) GameSfx::match();
        else if (s == u"win"_s) GameSfx::win();
        else if (s == u"lose"_s) GameSfx::lose();
        else if (s == u"move"_s) GameSfx::move();
        else if (s == u"merge"_s) GameSfx::merge();
        else if (s == u"miss"_s) GameSfx::miss();
        else if (s == u"tap"_s) GameSfx::tap();
        else if (s == u"eat"_s) GameSfx::eat();
        else if (s == u"bounce"_s) GameSfx::bounce();
        else if (s == u"warn"_s) GameSfx::warn();
        else if (s == u"jumpChargeStart"_s) GameSfx::jumpChargeStart();
        else if (s == u"jumpChargeStop"_s) GameSfx::jumpChargeStop();
        else if (s == u"warmup"_s) GameSfx::warmup();
        else if (s == u"warmupJumpCharge"_s) GameSfx::warmupJumpCharge();
    };
    r.tone = [](double seconds, double hz, double volume, const QString& type, std::optional<double> slide) {
        // The returned task is dropped: a QCoro task starts at once and runs on without being
        // awaited.
        GameSfx::tone(seconds, hz, volume, type, slide);
    };
    r.localBest = [](const QString& key) { return AppState::instance().localBest(key); };
    r.saveLocalBest = [](const QString& key, int score) { AppState::instance().saveLocalBest(key, score); };
    r.submitScore = [](const QString& key, int score, bool countRound) {
        AppState::instance().submitScore(key, score, countRound);
    };
    r.noteGameRound = [] { AppState::instance().noteGameRound(); };
    return r;
}
