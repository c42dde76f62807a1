#pragma once
// The live-presence list that needs no view: whether a new list differs
// from the one shown, and how one player row reads on a chip or rail row.

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

// True when the two lists show the same: same length and, row by row, both
// rows objects with equal text forms of "name", "progress" and "av" (absent
// reads "null") and "you" true in both or in neither.
bool sameLiveList(const QJsonArray& a, const QJsonArray& b);

// One player row as the bar and the rail show it.
struct LivePlayer {
    QString name;      // "游客" when absent
    QString progress;  // empty when absent
    QString initial;   // last character of the name, "游" for an empty name
    QString avatar;    // the "av" text, empty for none
    bool own = false;  // "you" is true or the number 1
};
// A row that is not an object reads as a nameless guest.
LivePlayer livePlayerOf(const QJsonValue& row);

// How many chips the portrait bar shows.
inline constexpr int kLiveBarMaxChips = 6;
