#pragma once
// The rules of the mixer's screens, kept apart from the views so tests read
// them without a window: layout bands, the header clock, the play button,
// the sleep-timer sheet's arithmetic and checks, the home status texts, the
// scenes, the library's filter and grid, the favourite cards and the
// category colours.

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <utility>

#include "velmor/sound_catalog.h"

class QueltController;
class PomodoroState;

namespace QueltRules {

// ---------------------------------------------------------------- frame
enum class Band { narrow, wide, extraWide };
// Wide from 850, extra wide from 1200 (of the width the home has).
Band band(double width);
bool miniPlayerShown(Band band, int page);
// Pages: 0 此刻, 1 专注, 2 声音, 3 收藏, 4 设置; anything else is 0.
int normalizedPage(int page);
const QStringList& pageLabels();

// ---------------------------------------------------------------- clock
// Milliseconds to the next whole second: 1..1000, never 0.
int clockDelayMs(qint64 nowMs);
QString clockTime(const QDateTime& t);
// "6.05" for June 5.
QString clockDate(const QDateTime& t);
// "周日" … "周六".
QString weekdayName(const QDateTime& t);

// A phase counts as active while it runs, or while paused part-way.
bool pomodoroActive(bool running, int remainingSeconds, int totalSeconds);

// ---------------------------------------------------------------- play button
bool playEnabled(bool ready, bool starting, bool playing);
int playWidth(double height);

// ---------------------------------------------------------------- timer sheet
// The fade is part of the total time: at most half of it and at most 120 s.
int effectiveFade(int totalMinutes, int fadeSeconds);
// The error text of the start button, or none when the duration is valid.
std::optional<QString> timerError(int hours, int minutes);
// Minutes the sheet opens with.
int initialTimerMinutes(bool hasTimer, double remainingSeconds);
// A field's text as a number; empty or unreadable is 0.
int fieldNumber(const QString& text);
// The summary under the fields (endText is only read when total > 0).
QString timerSummary(int totalMinutes, int effective, const QString& endText);
// "计时已开始…" or "计时已准备，播放后开始。" after a successful start.
QString timerStartedText(bool playing, int fade);
// The start button's label.
QString timerButtonLabel(bool hasTimer, bool playing);

// ---------------------------------------------------------------- home tab
bool muted(const QVariantList& tracks, int master);
QString homeStatus(const QueltController& q);
std::optional<QString> timerCaption(const QueltController& q);
// The hero's timer button text.
QString timerActionText(const QueltController& q);
// After a volume command: whether the mute rule pauses the mix.
bool muteAfterVolume(const QueltController& q);

// ---------------------------------------------------------------- scenes
struct Scene {
    QString title;
    QString subtitle;
    QString icon;
    int minutes = 0;
    int fadeSeconds = 0;
    QList<std::pair<QString, int>> tracks;
};
const QList<Scene>& scenes();
// The scene's tracks as "load" wants them, or none when one of its sounds
// is not playable (the scene is refused as a whole).
std::optional<QVariantList> sceneTracks(const Scene& scene, const QSet<QString>& playable);
int sceneColumns(double width);
double sceneCardHeight(double textScale);
double scenePlaceholder(double width, double textScale);

// ---------------------------------------------------------------- library
const QStringList& chipOrder();
// The chips shown: "全部", "本地" and every category that has a sound.
QStringList visibleChips(const QList<SoundSpec>& library);
QList<SoundSpec> shownSounds(const QList<SoundSpec>& library, const QString& category, const QString& query);
int libraryColumns(double width, double textScale);
// "本地音频", "合成音色", "合成替身" (the local back end's stand-in) or "环境录音".
QString soundKind(const SoundSpec& s, const QMap<QString, QString>& synthIds);
// The library's foot note and the settings' about row on how sounds are
// labelled, true of the storage in use.
QString libraryKindsNote(bool standIns);
QString aboutSoundsText(bool standIns);
// The card's preview button text while previewed.
QString previewText(int left);

// ---------------------------------------------------------------- favourites
struct FavoriteInfo {
    QVariantList tracks;   // valid tracks
    QVariantList playable; // the valid tracks whose sound is playable
    int missing = 0;
    bool current = false;
    QStringList categories;  // distinct, in track order, at most three
    QString status;
    enum class Tone { warn, accent, soft } tone = Tone::soft;
};
FavoriteInfo favoriteInfo(const QueltController& q, const QVariantMap& fav);
QString sortLabel(const QString& sort);
// The master a favourite restores: 70 when missing, clamped to 0..100.
int favoriteMaster(const QVariantMap& fav);

// ---------------------------------------------------------------- categories
QColor categoryColor(const QString& category, bool dark);
// A stroke icon (path elements on a 24-unit grid).
QString categoryIcon(const QString& category);

}  // namespace QueltRules
