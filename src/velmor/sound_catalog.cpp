/*
 * Holds the fixed list of built-in sounds and the small rules for tracks and display texts that go
 * with it. Lookups and categories all read one constant table, built on first use and unchanged
 * afterwards. validTracks() turns loosely typed stored data into a clean track list, and the
 * controller's restore() passes the saved draft through it. The text helpers turn seconds and
 * bytes into short labels and treat NaN as zero. Apart from the table and the category list,
 * nothing is kept between calls.
 */
#include "velmor/sound_catalog.h"

#include <QDateTime>
#include <QHostAddress>
#include <QUrl>
#include <array>
#include <cmath>

#include "toolkit/clock.h"

namespace {

// The array size must match the number of rows: too many will not compile, and too few leave empty
// entries at the end. Row order matters too, since soundCategories() takes its order from it.
const std::array<SoundSpec, 28>& table() {
    static const std::array<SoundSpec, 28> t{{
        {"rain", "雨幕远雷", "雨声", "真实雨声，伴有雷声起伏", "water_drop", false},
        {"rain_soft", "伞下雨声", "雨声", "雨滴落在伞面的持续声响", "umbrella", false},
        {"rain_roof", "车顶落雨", "雨声", "坐在车里，听雨滴打在车顶", "directions_car", false},
        {"forest", "林间鸟鸣", "森林", "鸟鸣与虫声，偶有远处车声", "forest", false},
        {"crickets", "田野蟋蟀", "森林", "田野里，一只蟋蟀的鸣唱", "grass", false},
        {"cicadas", "林野蝉鸣", "森林", "多只蝉鸣交织的自然底色", "park", false},
        {"frogs", "池畔蛙鸣", "森林", "池畔群蛙，伴着背景水声", "water", false},
        {"leaves", "风吹灌木", "森林", "乡间灌木丛里，风在穿行", "eco", false},
        {"stream", "潺潺溪流", "水流", "让思绪，跟着水流走", "waves", false},
        {"river", "河道流水", "水流", "河道里持续流动的水声", "water", false},
        {"waterfall", "山间瀑布", "水流", "山间小瀑布，绵密而厚实", "waves", false},
        {"ocean", "海浪与海鸟", "水流", "浪拍岸边，鸟鸣掠过", "beach_access", false},
        {"wind", "草野之风", "森林", "有风经过高草的午后", "air", false},
        {"chimes", "风铃清音", "风铃", "棚内实录，清亮的铃音", "wind_power", false},
        {"underwater", "水下静域", "水下", "低沉而柔和的合成氛围", "bubble_chart", true},
        {"bubbles", "近水气泡", "水下", "吸管吹出的真实水泡，近水细节", "bubble_chart", false},
        {"cafe", "街角咖啡馆", "城市", "含交谈声的咖啡馆氛围", "local_cafe", false},
        {"train", "列车车厢", "城市", "列车行进中的稳定环境声", "train", false},
        {"traffic", "桥上车流", "城市", "桥上俯瞰的巴黎环城车流", "traffic", false},
        {"fire", "枝火轻响", "篝火", "户外枝火，间有清脆爆裂声", "local_fire_department", false},
        {"fireplace", "壁炉薪火", "篝火", "木柴燃烧，比枝火更柔一些", "fireplace", false},
        {"fan", "电扇低鸣", "城市", "电扇稳定转动的持续低鸣", "air", false},
        {"clock", "机械钟滴答", "城市", "不紧不慢地走过每一秒", "timer", false},
        {"keyboard", "键盘慢敲", "城市", "慢速打字，陪你把事做完", "keyboard", false},
        {"laundry", "洗衣机滚筒", "城市", "烘干模式中段的平稳转动", "local_laundry_service", false},
        {"white", "白噪声", "噪声", "均匀、明亮的声音底色", "graphic_eq", true},
        {"pink", "粉红噪声", "噪声", "更柔和的宽频声音", "blur_on", true},
        {"brown", "棕色噪声", "噪声", "温厚、低沉，少一点锐利", "grain", true},
    }};
    return t;
}


}  // namespace

std::span<const SoundSpec> kSounds() { return {table().data(), table().size()}; }

// The pointer stays valid for the life of the program, as the table is static. Ids of imported
// sounds, which start with local:, are not in the table and give nullptr.
const SoundSpec* catalogSound(const QString& id) {
    for (const SoundSpec& s : table())
        if (s.id == id) return &s;
    return nullptr;
}

// Lists each category once, in the order of its first row. The wind row comes after the water
// sounds but adds nothing, as its category already appeared with the forest row.
const QStringList& soundCategories() {
    static const QStringList c = [] {
        QStringList out;
        for (const SoundSpec& s : table())
            if (!out.contains(s.category)) out << s.category;
        return out;
    }();
    return c;
}

// Keeps the first six usable tracks, in order, with whole volumes from 0 to 100. Refused entries
// do not count towards the six. Ids are not checked against the catalogue, so imported sounds
// pass.
QVariantList validTracks(const QVariant& value) {
    QVariantList out;
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList) return out;
    QStringList seen;
    for (const QVariant& entry : value.toList()) {
        if (out.size() >= 6) break;
        if (entry.typeId() != QMetaType::QVariantMap) continue;
        const QVariantMap m = entry.toMap();
        const QVariant id = m.value(QStringLiteral("id"));
        const QVariant volume = m.value(QStringLiteral("volume"));
        if (id.typeId() != QMetaType::QString || !isNumberVariant(volume)) continue;
        const QString text = id.toString();
        // The first usable entry for an id wins. An id is noted only after its volume has passed,
        // so a broken entry does not block a good one later with the same id.
        if (seen.contains(text)) continue;
        const double v = volume.toDouble();
        // std::clamp passes NaN through, and turning it into an int is undefined. Infinity is no
        // trouble: it is clamped to 100.
        if (std::isnan(v)) continue;
        seen << text;
        // std::round rounds halves away from zero.
        const int rounded = int(std::round(std::clamp(v, 0.0, 100.0)));
        out << QVariantMap{{QStringLiteral("id"), text}, {QStringLiteral("volume"), rounded}};
    }
    return out;
}

// Rounds up, so a running countdown shows 00:00 only once nothing is left: 59.2 gives 01:00. Hours
// appear only when needed: 3725 gives 01:02:05.
QString clockText(double seconds) {
    double up = std::isnan(seconds) ? 0.0 : std::ceil(seconds);
    // Held to 0 to 12 hours before the conversion, since a double too large for qint64 would be
    // undefined there.
    const qint64 s = qint64(std::clamp(up, 0.0, 43200.0));
    const qint64 h = s / 3600, m = (s % 3600) / 60, r = s % 60;
    auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (h == 0) return two(m) + QLatin1Char(':') + two(r);
    return two(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(r);
}

// Counts in steps of 1024: 2048 bytes give 2 KB and 1572864 give 1.5 MB.
QString sizeText(double bytes) {
    const double b = std::isnan(bytes) ? 0.0 : bytes;
    if (b >= 1048576.0) return QString::number(b / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(b / 1024.0, 'f', 0) + QStringLiteral(" KB");
}

QString endClockText(double seconds) {
    // The clock is read once, so the end time and the comparison of dates rest on the same moment.
    // At 23:50, 900 seconds lead to 00:05 on another date, and the text gets its prefix.
    const QDateTime now = Clock::now();
    const double up = std::isnan(seconds) ? 0.0 : std::ceil(seconds);
    const QDateTime end = now.addSecs(qint64(std::max(0.0, up)));
    const QString text = end.toString(QStringLiteral("HH:mm"));
    if (end.date() == now.date()) return text;
    return QStringLiteral("明天 ") + text;
}

// Booleans and numbers written as text do not count, so validTracks() refuses a volume stored as
// "50".
bool isNumberVariant(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return true;
        default:
            return false;
    }
}

// True when the address points at this machine, by the name localhost or by a loopback IP address.
// Text in which QUrl finds no host gives false.
bool storageServesStandIns(const QString& storageBase) {
    const QString host = QUrl(storageBase.trimmed()).host();
    if (host.isEmpty()) return false;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    // QHostAddress only parses and looks nothing up, so any other host name gives a null address
    // and the answer is false.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
