/*
 * Turns mixer state and plain numbers into what the screens show: texts, column counts, sizes,
 * colours and yes-or-no decisions. The functions change nothing in the program and keep only
 * constant tables, built on first use, so each answer holds for the moment of the call. Simple
 * rules take plain values; those for the home status, the timer texts and the favourite cards read
 * a QueltController through a const reference. The larger ones build on the smaller: homeStatus
 * and muteAfterVolume share muted(), and scenePlaceholder derives its height from sceneColumns and
 * sceneCardHeight.
 */
#include "velmor/quelt_home_rules.h"

#include <cmath>

#include "velmor/quelt_controller.h"

using namespace Qt::StringLiterals;

namespace QueltRules {

// The limits are tested from the widest down, and each belongs to the wider band: 1200 is
// extraWide, 1199.5 is wide, 849 is narrow.
Band band(double width) {
    if (width >= 1200) return Band::extraWide;
    if (width >= 850) return Band::wide;
    return Band::narrow;
}

bool miniPlayerShown(Band b, int page) {
    switch (b) {
    case Band::extraWide: return false;
    case Band::wide: return true;
    // Normalising first makes an out-of-range page count as page 0, so page 7 hides the mini
    // player just as page 0 does.
    case Band::narrow: return normalizedPage(page) != 0;
    }
    // Reached only by a value that is none of the named bands; the switch has no default, so
    // compilers can warn when a new band lacks a case.
    return false;
}

int normalizedPage(int page) { return page >= 0 && page <= 4 ? page : 0; }

const QStringList& pageLabels() {
    static const QStringList l{u"此刻"_s, u"专注"_s, u"声音"_s, u"收藏"_s, u"设置"_s};
    return l;
}

int clockDelayMs(qint64 nowMs) {
    // C++ remainders take the sign of the dividend, so the second modulo brings negative times
    // into 0..999. 12345 gives 345 and a delay of 655; -1 gives 999 and a delay of 1; an exact
    // second gives 0 and the full 1000.
    const qint64 ms = ((nowMs % 1000) + 1000) % 1000;
    return int(1000 - ms);
}

QString clockTime(const QDateTime& t) { return t.toString(u"HH:mm:ss"_s); }

QString clockDate(const QDateTime& t) {
    return QString::number(t.date().month()) + u'.' + QStringLiteral("%1").arg(t.date().day(), 2, 10, QLatin1Char('0'));
}

QString weekdayName(const QDateTime& t) {
    static const QStringList names{u"周日"_s, u"周一"_s, u"周二"_s, u"周三"_s, u"周四"_s, u"周五"_s, u"周六"_s};
    // Qt numbers days from Monday 1 to Sunday 7, so the modulo moves Sunday to index 0, where the
    // list starts. An invalid date has day 0 and also reads as Sunday.
    return names.at(t.date().dayOfWeek() % 7);
}

bool pomodoroActive(bool running, int remainingSeconds, int totalSeconds) {
    // A paused phase with all its time left has not begun, and one at 0 is over, so both bounds
    // are strict: of 1500 seconds, 1500 is inactive and 1499 active.
    return running || (remainingSeconds > 0 && remainingSeconds < totalSeconds);
}

// A start in progress blocks the button unless the mix already counts as playing, so that it can
// still be paused.
bool playEnabled(bool ready, bool starting, bool playing) { return ready && (!starting || playing); }

int playWidth(double height) { return height >= 52 ? 124 : 96; }

int effectiveFade(int totalMinutes, int fadeSeconds) {
    if (totalMinutes <= 0) return 0;
    // Half the total in seconds is minutes × 30, taken in 64 bits so a huge minute count cannot
    // overflow. For 3 minutes a fade of 120 is cut to 90; from 4 minutes on the 120 cap decides. A
    // negative fade becomes 0.
    const qint64 half = std::min<qint64>(qint64(totalMinutes) * 30, 120);
    return int(std::max<qint64>(0, std::min<qint64>(fadeSeconds, half)));
}

std::optional<QString> timerError(int hours, int minutes) {
    const int total = hours * 60 + minutes;
    // Both fields are checked as well as their sum: 0 h 75 min totals a valid 75 but is refused
    // for its minutes, while 12 h 1 min has valid fields but totals 721.
    if (hours >= 0 && hours <= 12 && minutes >= 0 && minutes <= 59 && total >= 1 && total <= 720) return std::nullopt;
    if (minutes < 60) return u"请输入 1 到 720 分钟的时长。"_s;
    return u"分钟请在 0 到 59 之间。"_s;
}

int initialTimerMinutes(bool hasTimer, double remainingSeconds) {
    if (!hasTimer) return 30;
    const double m = remainingSeconds / 60.0;
    // Rounds halves away from zero, then clamps to what timerError accepts: 90 seconds open as 2
    // minutes, 89 as 1, and 20 round to 0 but still open as 1.
    const int rounded = int(m < 0 ? -std::floor(-m + 0.5) : std::floor(m + 0.5));
    return std::clamp(rounded, 1, 720);
}

int fieldNumber(const QString& text) {
    bool ok = false;
    // The whole trimmed text must be an int: " 45 " gives 45, while "4a" or a number too large for
    // int gives 0.
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

QString timerSummary(int totalMinutes, int effective, const QString& endText) {
    if (totalMinutes <= 0) return u"请选择 1 到 720 分钟的时长。"_s;
    if (effective == 0) return u"到点后直接停止，"_s + endText + u" 结束。"_s;
    return u"最后 "_s + QString::number(effective) + u" 秒逐渐变轻，"_s + endText + u" 结束。"_s;
}

QString timerStartedText(bool playing, int fade) {
    if (!playing) return u"计时已准备，播放后开始。"_s;
    if (fade == 0) return u"计时已开始，到点后停止。"_s;
    return u"计时已开始，最后 "_s + QString::number(fade) + u" 秒渐弱。"_s;
}

QString timerButtonLabel(bool hasTimer, bool playing) {
    if (hasTimer) return u"重新计时"_s;
    return playing ? u"开始计时"_s : u"播放后开始"_s;
}

bool muted(const QVariantList& tracks, int master) {
    // An empty mix has nothing to silence, so it is not muted even at master 0; homeStatus relies
    // on this to reach its text for an empty mix.
    if (tracks.isEmpty()) return false;
    if (master == 0) return true;
    for (const QVariant& t : tracks)
        if (t.toMap().value(u"volume"_s).toDouble() > 0) return false;
    return true;
}

QString homeStatus(const QueltController& q) {
    // The first matching state wins, so the order matters: expired and fading hide the muted text,
    // and muted hides the timer and playing texts. Three tracks, playing and edited, read "3 种声音 ·
    // 正在播放 · 有未保存修改".
    QStringList parts{QString::number(q.tracks().size()) + u" 种声音"_s};
    const QString& st = q.status();
    if (st == u"expired"_s) parts << u"声音已按计划停止"_s;
    else if (st == u"fading"_s) parts << u"正在渐弱 · "_s + clockText(q.remaining());
    else if (muted(q.tracks(), q.master())) parts << u"当前已静音"_s;
    else if (q.hasTimer()) parts << (st == u"armed"_s ? u"播放后开始计时"_s : q.playing() ? u"正在播放"_s : u"计时中"_s);
    else if (q.playing()) parts << u"正在播放"_s;
    else if (!q.tracks().isEmpty()) parts << u"准备好了，就从这里开始"_s;
    else parts << u"先选一份安静"_s;
    if (q.dirty()) parts << u"有未保存修改"_s;
    return parts.join(u" · "_s);
}

std::optional<QString> timerCaption(const QueltController& q) {
    const QString& st = q.status();
    // Tested before hasTimer() so that the expired notice does not depend on a timer still being
    // there.
    if (st == u"expired"_s) return u"声音已按计划停止；再次播放不会自动重新计时。"_s;
    if (!q.hasTimer()) return std::nullopt;
    const int fade = q.timerFade();
    const QString fadeText = fade < 1 ? u"到点直接停止"_s : u"最后 "_s + QString::number(fade) + u" 秒渐弱"_s;
    if (st == u"armed"_s)
        return u"播放后开始 · "_s + QString::number(int(std::lround(q.timerSeconds() / 60.0))) + u" 分钟 · "_s + fadeText;
    if (st == u"fading"_s) return u"正在渐弱 · "_s + endClockText(q.remaining()) + u" 结束"_s;
    return u"剩余 "_s + clockText(q.remaining()) + u" · "_s + endClockText(q.remaining()) + u" 结束 · "_s + fadeText;
}

QString timerActionText(const QueltController& q) {
    if (q.hasTimer()) return clockText(q.remaining());
    if (q.status() == u"expired"_s) return u"已结束"_s;
    return u"定时"_s;
}

bool muteAfterVolume(const QueltController& q) {
    if (!q.playing()) return false;
    // Asked apart from muted(), which answers false for an empty mix: master 0 while playing
    // pauses whatever the track list holds.
    if (q.master() == 0) return true;
    return muted(q.tracks(), q.master());
}

const QList<Scene>& scenes() {
    static const QList<Scene> s{
        {u"专注一页"_s, u"留给认真做事的你"_s, u"book"_s, 60, 30, {{u"rain_soft"_s, 60}, {u"pink"_s, 20}, {u"cafe"_s, 15}}},
        {u"午后小憩"_s, u"休息，也是一件正事"_s, u"cloud"_s, 30, 30, {{u"forest"_s, 45}, {u"stream"_s, 30}}},
        {u"慢慢入夜"_s, u"平稳低频，不含雷声"_s, u"night"_s, 60, 60,
         {{u"rain_soft"_s, 55}, {u"brown"_s, 20}, {u"underwater"_s, 15}}},
        {u"放松片刻"_s, u"把呼吸还给自己"_s, u"spa"_s, 10, 30, {{u"ocean"_s, 40}, {u"chimes"_s, 10}}},
    };
    return s;
}

std::optional<QVariantList> sceneTracks(const Scene& scene, const QSet<QString>& playable) {
    QVariantList out;
    for (const auto& [id, volume] : scene.tracks) {
        // One unplayable sound refuses the scene; no value, unlike an empty list, tells the caller
        // so.
        if (!playable.contains(id)) return std::nullopt;
        out << QVariantMap{{u"id"_s, id}, {u"volume"_s, volume}};
    }
    return out;
}

int sceneColumns(double width) { return width >= 590 ? 4 : 2; }

// Text scales below 1 do not shrink the card; a scale of 1.5 gives 132 + 40 = 172.
double sceneCardHeight(double textScale) { return 132 + 80 * std::max(0.0, textScale - 1); }

double scenePlaceholder(double width, double textScale) {
    // Two rows fit the four scenes in two columns, with a 12 gap between: at scale 1 that makes 2
    // × 132 + 12 = 276, against 132 for one row. Adding a scene means changing this count.
    const int rows = sceneColumns(width) == 4 ? 1 : 2;
    return rows * sceneCardHeight(textScale) + (rows - 1) * 12;
}

const QStringList& chipOrder() {
    static const QStringList c{u"全部"_s, u"雨声"_s, u"森林"_s, u"水流"_s, u"风铃"_s,
                               u"水下"_s, u"城市"_s, u"篝火"_s, u"噪声"_s, u"本地"_s};
    return c;
}

QStringList visibleChips(const QList<SoundSpec>& library) {
    QSet<QString> cats;
    for (const SoundSpec& s : library) cats.insert(s.category);
    QStringList out;
    // Walking chipOrder() fixes the order whatever the library's own; a category missing from that
    // list gets no chip.
    for (const QString& c : chipOrder())
        if (c == u"全部"_s || c == kLocalCategory || cats.contains(c)) out << c;
    return out;
}

QList<SoundSpec> shownSounds(const QList<SoundSpec>& library, const QString& category, const QString& query) {
    const QString needle = query.trimmed();
    QList<SoundSpec> out;
    for (const SoundSpec& s : library) {
        if (category != u"全部"_s && category != s.category) continue;
        // A blank query passes every sound in the category.
        if (!needle.isEmpty() && !(s.name + s.category + s.description).contains(needle, Qt::CaseSensitive)) continue;
        out << s;
    }
    return out;
}

int libraryColumns(double width, double textScale) {
    // Comes first because large text overrides the width steps: at scale 1.4 a width of 580 gets
    // one column instead of three.
    if (textScale > 1.35 && width < 600) return 1;
    if (width >= 850) return 4;
    if (width >= 550) return 3;
    return 2;
}

QString soundKind(const SoundSpec& s, const QMap<QString, QString>& synthIds) {
    if (s.category == kLocalCategory) return u"本地音频"_s;
    if (s.synth || synthIds.value(s.id) == u"synth"_s || synthIds.contains(s.id)) return u"合成音色"_s;
    if (s.standIn) return u"合成替身"_s;
    return u"环境录音"_s;
}

QString libraryKindsNote(bool standIns) {
    return (standIns ? u"合成替身与合成音色已分别标注。"_s : u"环境录音与合成音色已分别标注。"_s) +
           u"试听会暂时暂停当前混音，8 秒后恢复。"_s;
}

QString aboutSoundsText(bool standIns) {
    const QString seams = u"本地导入自动处理接缝，仍建议试听，不保证所有文件都能无感循环。"_s;
    if (!standIns) return u"自然录音做了循环处理；水下静域与三种噪声为合成音色，近水气泡是真实录音。"_s + seams;
    int stored = 0;
    // Counts the built-in catalogue's sounds that are not synthesised, so the number in the text
    // follows the catalogue.
    for (const SoundSpec& s : kSounds()) stored += s.synth ? 0 : 1;
    return u"现在连着本地后端：它提供的 %1 种声音都是合成替身，不是实地录音；水下静域与三种噪声本来就是合成音色。"_s.arg(stored) +
           seams;
}

QString previewText(int left) { return left < 1 ? u"停止"_s : QString::number(left) + u's'; }

FavoriteInfo favoriteInfo(const QueltController& q, const QVariantMap& fav) {
    FavoriteInfo info;
    info.tracks = validTracks(fav.value(u"tracks"_s));
    QSet<QString> ids;
    for (const SoundSpec& s : q.library()) ids.insert(s.id);
    for (const QVariant& t : info.tracks) {
        const QString id = t.toMap().value(u"id"_s).toString();
        if (ids.contains(id)) info.playable << t;
        else ++info.missing;
        // Categories are gathered from missing sounds too, so a card keeps its labels when a sound
        // is gone.
        const QString cat = q.sound(id).category;
        if (info.categories.size() < 3 && !info.categories.contains(cat)) info.categories << cat;
    }
    const QString id = fav.value(u"id"_s).toString();
    info.current = q.currentFavoriteId().has_value() && *q.currentFavoriteId() == id;
    // Missing sounds outrank unsaved changes, which outrank the plain current state; the last two
    // cases keep the default soft tone.
    if (info.missing > 0) {
        info.status = QString::number(info.missing) + u" 个声音不可用"_s;
        info.tone = FavoriteInfo::Tone::warn;
    } else if (info.current && q.dirty()) {
        info.status = u"有未保存修改"_s;
        info.tone = FavoriteInfo::Tone::accent;
    } else if (info.current) {
        info.status = q.playing() ? u"正在播放"_s : u"当前组合"_s;
    } else {
        info.status = QString::number(info.tracks.size()) + u" 种声音"_s;
        const QVariant seconds = fav.value(u"seconds"_s);
        // Part minutes are dropped: 1799 seconds suggest 29 minutes. A favourite without a numeric
        // length gets no suggestion.
        if (isNumberVariant(seconds))
            info.status += u" · 建议 "_s + QString::number(qint64(std::floor(seconds.toDouble() / 60))) + u" 分钟"_s;
    }
    return info;
}

QString sortLabel(const QString& sort) {
    if (sort == u"created"_s) return u"最近创建"_s;
    if (sort == u"name"_s) return u"名称排序"_s;
    return u"最近使用"_s;
}

int favoriteMaster(const QVariantMap& fav) {
    const QVariant m = fav.value(u"master"_s);
    if (!isNumberVariant(m)) return 70;
    // Rounds before clamping: 70.5 becomes 71, 130 becomes 100 and -5 becomes 0.
    return int(std::clamp<double>(std::round(m.toDouble()), 0, 100));
}

QColor categoryColor(const QString& category, bool dark) {
    struct Row {
        const char16_t* name;
        QRgb light;
        QRgb darkC;
    };
    static const Row rows[] = {
        {u"雨声", 0x6D8090, 0x9FB0BD}, {u"森林", 0x70896A, 0xA9BF9E}, {u"水流", 0x78969A, 0xA3C0C3},
        {u"风铃", 0xB39A5D, 0xD8C58F}, {u"水下", 0x5C7180, 0x93A9B8}, {u"城市", 0x8E8579, 0xC3B8A8},
        {u"篝火", 0xB87A55, 0xD9A582}, {u"噪声", 0x7D857A, 0xB4BCAE}, {u"本地", 0x4F6957, 0xAAC4A2},
    };
    // The colours carry no alpha bits; fromRgb ignores alpha and gives an opaque colour. Unknown
    // categories fall through to the same pair as "本地".
    for (const Row& r : rows)
        if (category == QStringView(r.name)) return QColor::fromRgb(dark ? r.darkC : r.light);
    return QColor::fromRgb(dark ? 0xAAC4A2 : 0x4F6957);
}

QString categoryIcon(const QString& category) {
    // Our own outlined glyphs on a 24-unit grid.
    if (category == u"雨声"_s) return u"<path d='M12 3.5c3 4 5.5 7 5.5 10a5.5 5.5 0 0 1-11 0c0-3 2.5-6 5.5-10z'/>"_s;
    if (category == u"森林"_s)
        return u"<path d='M12 3l5 7h-3l4 6H6l4-6H7z'/><path d='M12 16v5'/>"_s;
    if (category == u"水流"_s)
        return u"<path d='M3 9c2-2 4-2 6 0s4 2 6 0 4-2 6 0'/><path d='M3 15c2-2 4-2 6 0s4 2 6 0 4-2 6 0'/>"_s;
    if (category == u"风铃"_s)
        return u"<path d='M12 3v4'/><path d='M8 7h8l1 8H7z'/><path d='M10 15v3'/><path d='M14 15v4'/><circle cx='12' cy='20' r='1'/>"_s;
    if (category == u"水下"_s)
        return u"<circle cx='8' cy='15' r='4'/><circle cx='16' cy='8' r='3'/><circle cx='17' cy='17' r='2'/>"_s;
    if (category == u"城市"_s)
        return u"<path d='M4 21V9l5-3v15'/><path d='M9 21V4h7v17'/><path d='M16 21V11h4v10'/><path d='M3 21h18'/>"_s;
    if (category == u"篝火"_s)
        return u"<path d='M12 3c1 3 5 5 5 10a5 5 0 0 1-10 0c0-2 1-4 2.5-5 0 2 1 3 2 3 0-3-1-5.5.5-8z'/>"_s;
    if (category == kLocalCategory)
        return u"<path d='M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z'/><path d='M14 3v5h5'/><path d='M11 17a1.5 1.5 0 1 1-1.5-1.5H11v-5l3 1'/>"_s;
    // The level bars serve "噪声", which has no case above, and any unknown category.
    return u"<path d='M5 18v-6'/><path d='M9 18V7'/><path d='M13 18v-9'/><path d='M17 18V5'/><path d='M21 18v-4'/>"_s;
}

}  // namespace QueltRules
