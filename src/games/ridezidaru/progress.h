#pragma once
// How far the player has come in the ring-wave game, kept across runs: the
// highest unlocked level, the last level played, the completed levels with
// their best stars, and one checkpoint of a level in progress.
//
// Five preference keys of their own ("kw_…"), without the app prefix. Each
// key is read on its own: a key holding something unreadable falls back to
// its default and is overwritten by the next write, so one bad value never
// costs the rest of the progress. Without a preferences store everything
// stays in memory. Writes are fired in call order and never fail toward the
// caller. Level numbers are 1-based here; operations take 0-based indexes.

#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

namespace ridezidaru {

class Engine;

class ProgressStore {
public:
    static const QString kUnlockedKey;
    static const QString kLastPlayedKey;
    static const QString kCompletedKey;
    static const QString kStarsKey;
    static const QString kCheckpointKey;
    // The keys the account clean-up removes.
    static QStringList keys();

    // Level 1 unlocked and played, nothing else; writes nothing.
    static ProgressStore memory();
    // The stored progress, or memory() when the preferences store is not open.
    static ProgressStore load(int levelCount);

    void markPlayed(int index, int levelCount);
    void complete(int index, qint64 stars, int levelCount);
    void saveCheckpoint(const QString& json);
    void clearCheckpoint();

    bool persistent() const { return m_persistent; }
    bool hasCheckpoint() const;
    int completedCount() const { return int(completed.size()); }
    // Best stars of level index + 1, 0 when none.
    int starsFor(int index) const;
    bool isCompleted(int index) const { return completed.contains(index + 1); }
    // Sum of the best stars of level numbers 1..levelCount.
    int starTotal(int levelCount) const;

    int unlocked = 1;
    QSet<int> completed;
    // Level number → best stars 1..3, in insertion order.
    QList<std::pair<int, int>> bestStars;
    int lastPlayed = 1;
    std::optional<QString> checkpoint;

    // "1:3,2:2" for the map in order.
    static QString starsText(const QList<std::pair<int, int>>& stars);

private:
    void persist() const;
    bool m_persistent = false;
};

// The checkpoint of a level in play: {"v":1,"level",charges,cellX,cellY,
// steps,petals:[{x,y,vx,vy,spin,stranded,settled,bayTime}…]}. Waves, sparks,
// the glide and the undo history are left out: a restored level starts still.
QString checkpointJson(const Engine& engine, int levelIndex);
// A fresh engine for the level with the checkpoint applied, or nullptr when
// the text is absent, malformed, of another level, has another number of
// petals, values out of range or a stranded petal.
std::unique_ptr<Engine> restoreCheckpoint(const std::optional<QString>& json, int levelIndex);

}  // namespace ridezidaru
