// What the mixer keeps across restarts: the draft mix, the imported sounds,
// the favourites and the two list settings; and the import itself.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include "services/notifications.h"
#include "services/prefs.h"
#include "toolkit/clock.h"
#include "toolkit/ordered_json.h"
#include "velmor/quelt_controller.h"
#include "velmor/quelt_errors.h"

namespace {

// Holds the picker that picker() hands out. A function-local static is built on first use, so it
// does not depend on the order in which other statics are set up.
std::unique_ptr<SoundFilePicker>& pickerSlot() {
    static std::unique_ptr<SoundFilePicker> p;
    return p;
}

std::function<std::unique_ptr<SoundFilePicker>()>& defaultSoundPicker() {
    static std::function<std::unique_ptr<SoundFilePicker>()> make;
    return make;
}

// Used when neither a picker nor a factory has been set. It answers like a user who closed the
// dialog, so importLocal() returns without importing anything or raising an error.
class CancellingSoundPicker final : public SoundFilePicker {
public:
    QCoro::Task<std::optional<QString>> pickSoundFile() override { co_return std::nullopt; }
};

SoundFilePicker& picker() {
    auto& p = pickerSlot();
    // The result is kept in the slot, so the factory runs once. A factory set after that has no
    // effect until setFilePicker() empties the slot by passing null. The factory has to return a
    // picker, because the pointer is dereferenced on the next line.
    if (!p) p = defaultSoundPicker() ? defaultSoundPicker()() : std::make_unique<CancellingSoundPicker>();
    return *p;
}

// Missing text, empty text and broken JSON all come back as nullopt. Good JSON comes back as a
// QVariantList or a QVariantMap, and callers must check typeId() before using it as either.
std::optional<QVariant> decoded(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    return doc.isArray() ? QVariant(doc.array().toVariantList()) : QVariant(doc.object().toVariantMap());
}

OrderedJson valueJson(const QVariant& v) {
    // An unset value, such as the seconds of a favourite saved without a timer, becomes a default
    // OrderedJson instead of going through QJsonValue.
    if (!v.isValid() || v.isNull()) return OrderedJson();
    return OrderedJson::fromJsonValue(QJsonValue::fromVariant(v));
}

// Reduces each track to its id and a whole-number volume, with the keys in fixed order.
// signature() compares this text as a string, so a change of key order or number form here would
// make equal mixes look different.
OrderedJson tracksJson(const QVariantList& tracks) {
    OrderedJson list = OrderedJson::array();
    for (const QVariant& t : tracks) {
        const QVariantMap m = t.toMap();
        list.append(OrderedJson::object({{QStringLiteral("id"), m.value(QStringLiteral("id")).toString()},
                                         {QStringLiteral("volume"), m.value(QStringLiteral("volume")).toInt()}}));
    }
    return list;
}

// The record's known keys in their order, then whatever else it carries.
OrderedJson recordJson(const QVariantMap& record, const QStringList& order) {
    OrderedJson o = OrderedJson::object();
    for (const QString& key : order) {
        // A known key that is absent is skipped, not written as null, so a record read from
        // storage goes back with the same set of keys.
        if (!record.contains(key)) continue;
        o.set(key, key == QLatin1String("tracks") ? tracksJson(record.value(key).toList()) : valueJson(record.value(key)));
    }
    // Extra keys survive a rewrite this way. QVariantMap iterates in sorted key order, so the same
    // record gives the same text each time.
    for (auto it = record.begin(); it != record.end(); ++it)
        if (!order.contains(it.key())) o.set(it.key(), valueJson(it.value()));
    return o;
}

const QStringList kFavoriteKeys{"id", "name", "tracks", "master", "seconds", "fade", "createdAt", "updatedAt", "lastUsedAt"};
const QStringList kLocalKeys{"id", "name", "duration", "size", "bytes", "path"};

QString listJson(const QVariantList& records, const QStringList& order) {
    OrderedJson list = OrderedJson::array();
    for (const QVariant& r : records) list.append(recordJson(r.toMap(), order));
    return list.toJsonString();
}

// A favourite as stored: a map with text under its id and its name.
bool isFavorite(const QJsonValue& v) {
    // toObject() yields an empty object for any other kind of value, so it can be read before
    // isObject() is checked. An id stored as a number, such as 5, makes the entry no favourite.
    const QJsonObject o = v.toObject();
    return v.isObject() && o.value(QStringLiteral("id")).isString() && o.value(QStringLiteral("name")).isString();
}

// The stored text of the favourites, kept under a key of its own before
// anything is written over it (never twice the same text, never over another).
void keepFavoritesText(const QString& key, const QString& text) {
    const QString first = key + QStringLiteral("_backup");
    QStringList held;
    for (const QString& k : Prefs::keys())
        if (k == first || k.startsWith(first + QLatin1Char('_'))) {
            // The text is already held under some backup key, so another start with the same
            // unreadable text adds no further copy.
            if (Prefs::getString(k) == text) return;
            held.append(k);
        }
    QString backup = first;
    // Picks the first free name. With favorites_backup and favorites_backup_2 both taken, as seen
    // after the key's prefix, the text goes under favorites_backup_3.
    for (int n = 2; held.contains(backup); ++n) backup = first + QLatin1Char('_') + QString::number(n);
    qWarning("%s cannot be read; kept under %s", qPrintable(key), qPrintable(backup));
    Prefs::setString(backup, text);
}

QStringList favoritesBackups(const QString& key) {
    const QString first = key + QStringLiteral("_backup");
    QStringList held;
    for (const QString& k : Prefs::keys())
        if (k == first || k.startsWith(first + QLatin1Char('_'))) held.append(k);
    held.sort();
    return held;
}

// Stored entries that are maps with text under both keys.
QVariantList keepRecords(const std::optional<QVariant>& value, const QString& a, const QString& b) {
    QVariantList out;
    // Anything but a list gives an empty result. Entries that fail the checks below are left out
    // here, unlike the favourites, which restore() sets aside.
    if (!value || value->typeId() != QMetaType::QVariantList) return out;
    for (const QVariant& e : value->toList()) {
        if (e.typeId() != QMetaType::QVariantMap) continue;
        const QVariantMap m = e.toMap();
        if (m.value(a).typeId() == QMetaType::QString && m.value(b).typeId() == QMetaType::QString) out << m;
    }
    return out;
}

// Gives a time that can be compared in a sort. Missing, textual and NaN values count as 0, so such
// a record falls behind those with a positive time. A NaN let through would break the ordering
// std::stable_sort relies on.
double stamp(const QVariantMap& record, const QString& key) {
    const QVariant v = record.value(key);
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return std::isnan(v.toDouble()) ? 0.0 : v.toDouble();
        default:
            return 0.0;
    }
}

// An imported file keeps its extension only when it is short and plain.
QString safeExtension(const QString& fileName) {
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,5}$"));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Rain.MP3 gives mp3. A name without a dot gives an empty text, which the pattern refuses
    // since it wants at least one character, and the copy is then named with the extension audio.
    const QString ext = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    return plain.match(ext).hasMatch() ? ext : QStringLiteral("audio");
}

}  // namespace

// Takes ownership and replaces the picker in use. Passing null makes the next picker() call build
// one from the default again.
void QueltController::setFilePicker(std::unique_ptr<SoundFilePicker> p) { pickerSlot() = std::move(p); }

void QueltController::setDefaultFilePicker(std::function<std::unique_ptr<SoundFilePicker>()> make) {
    defaultSoundPicker() = std::move(make);
}

// Only works out the path and does not create the folder; importLocal() does that before it writes
// a copy.
QString QueltController::localFolder() {
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/velmor"));
}

// Tells whether a path lies directly in the sound folder. deleteLocal() asks this before removing
// a file, because the path comes from a stored record. Empty and relative paths are refused.
bool QueltController::insideLocalFolder(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo folder(localFolder());
    // Both sides must be resolved alike: if the data folder is itself reached through a link,
    // comparing a resolved file with an unresolved root would refuse our own copies.
    const QString root = folder.exists() ? folder.canonicalFilePath() : folder.absoluteFilePath();
    const QFileInfo info(path);
    if (!info.isAbsolute()) return false;
    // Resolve links where the file exists, so a link cannot lead outside.
    const QString full = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    // The slash after the root keeps a sibling such as velmor2 from matching velmor. The last test
    // accepts direct children only, and it fails too when the folder does not exist, as
    // canonicalPath() is then empty.
    return !root.isEmpty() && full.startsWith(root + QLatin1Char('/')) && QFileInfo(full).dir().canonicalPath() == root;
}

// Loads the stored state into the members. Each part is checked on its own, so a bad value in one
// leaves the member as it was, or the list empty, and does not stop the rest from loading.
void QueltController::restore() {
    auto read = [](const QString& name) { return Prefs::getString(kPrefix + name); };
    bool ok = false;
    const int fade = read(QStringLiteral("defaultFade")).value_or(QString()).trimmed().toInt(&ok);
    // toInt() gives 0 for text that is no number, and 0 is itself an allowed fade. Without the ok
    // test, a missing setting would be read as a fade of 0.
    if (ok && (fade == 0 || fade == 15 || fade == 30 || fade == 60 || fade == 120)) m_defaultFade = fade;
    const QString sort = read(QStringLiteral("favoriteSort")).value_or(QString());
    if (sort == QLatin1String("recent") || sort == QLatin1String("created") || sort == QLatin1String("name"))
        m_favoriteSort = sort;
    // What cannot be read stays: a text that is no list whole, an entry that is no favourite in its place.
    const std::optional<QString> favorites = read(QStringLiteral("favorites"));
    m_favorites.clear();
    m_favoritesAside = {};
    // Records that Prefs itself has kept for this key count as unread as well, even if the present
    // text parses.
    bool unread = !Prefs::keptRecords(favoritesKey()).isEmpty();
    if (favorites && !favorites->isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(favorites->toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isArray()) {
            // This must come before any later save: m_favorites is empty at this point, and the
            // next startWriteFavorites() replaces the stored text with what is in memory.
            keepFavoritesText(favoritesKey(), *favorites);
            unread = true;
        } else {
            for (const QJsonValue& v : doc.array()) {
                if (isFavorite(v)) m_favorites.append(v.toObject().toVariantMap());
                else m_favoritesAside.append(v);
            }
            unread = unread || !m_favoritesAside.isEmpty();
        }
    }
    if (unread)
        Notifications::toast(QStringLiteral("有收藏的混音读不出来：已原样保留，不会被删除或改动，可在“我的 › 无法读取的记录”里查看和恢复"), 5000);
    m_locals = keepRecords(decoded(read(QStringLiteral("locals"))), QStringLiteral("id"), QStringLiteral("path"));
    // Marks each imported sound as available from its record alone; the file is not looked for
    // here.
    for (const QVariant& r : m_locals) m_available.insert(r.toMap().value(QStringLiteral("id")).toString());
    const auto draft = decoded(read(QStringLiteral("draft")));
    if (draft && draft->typeId() == QMetaType::QVariantMap) {
        const QVariantMap d = draft->toMap();
        const QVariant tracks = d.value(QStringLiteral("tracks"));
        // validTracks() drops malformed and repeated entries and keeps at most six, so a damaged
        // draft loses single tracks rather than the whole mix.
        if (tracks.typeId() == QMetaType::QVariantList) m_tracks = validTracks(tracks);
        const QVariant master = d.value(QStringLiteral("master"));
        if (master.typeId() == QMetaType::Double || master.typeId() == QMetaType::LongLong ||
            master.typeId() == QMetaType::Int) {
            const double m = master.toDouble();
            // The fraction is cut off and the result held to 0 to 100: 72.9 becomes 72, 140
            // becomes 100 and -5 becomes 0. NaN is skipped because converting it to int is
            // undefined.
            if (!std::isnan(m)) m_master = int(std::clamp(std::trunc(m), 0.0, 100.0));
        }
        const QVariant title = d.value(QStringLiteral("title"));
        if (title.typeId() == QMetaType::QString && !title.toString().trimmed().isEmpty())
            m_title = title.toString().trimmed();
    }
    // Taken last, from the mix just loaded, so a restored draft does not count as changed by
    // itself.
    m_savedSignature = signature();
}

// The name and text are taken by value so that they live in the coroutine's frame. Callers that do
// not await the task pass temporaries, and references to those would dangle after the first
// suspension.
QCoro::Task<> QueltController::write(QString name, QString text) { co_await Prefs::setString(kPrefix + name, text); }

QCoro::Task<> QueltController::writeDraft() {
    const OrderedJson draft = OrderedJson::object(
        {{QStringLiteral("tracks"), tracksJson(m_tracks)}, {QStringLiteral("master"), m_master}, {QStringLiteral("title"), m_title}});
    co_await write(QStringLiteral("draft"), draft.toJsonString());
}

// Writes the readable favourites and then the entries set aside, as one list. Leaving out the
// second loop would erase the unreadable entries at the next save. The text is complete before the
// write starts, so later changes to the members do not alter it.
void QueltController::startWriteFavorites() {
    OrderedJson list = OrderedJson::array();
    for (const QVariant& r : m_favorites) list.append(recordJson(r.toMap(), kFavoriteKeys));
    for (const QJsonValue& v : m_favoritesAside) list.append(OrderedJson::fromJsonValue(v));
    write(QStringLiteral("favorites"), list.toJsonString());  // not awaited
}

// Gathers the unreadable favourites from three places: entries set aside from the list, whole
// texts under backup keys, and records kept by Prefs. The fields whole and keptId tell
// restoreUnreadable() and forgetDamaged() which of the three they have been given.
QList<SyncedUnreadable> QueltController::unreadableRecords() const {
    QList<SyncedUnreadable> out;
    for (qsizetype i = 0; i < m_favoritesAside.size(); ++i) {
        // The entry is wrapped in an array because a QJsonDocument holds an array or an object,
        // and the entry may be neither. Cutting the first and last byte removes the brackets
        // again: [5] becomes 5.
        QByteArray text = QJsonDocument(QJsonArray{m_favoritesAside[i]}).toJson(QJsonDocument::Compact);
        // The number in the key is the position in m_favoritesAside, so favorite/0 is the first
        // entry. Removing one moves those after it down, and their keys change in the next
        // listing.
        out.append({.member = QStringLiteral("favorites"), .key = QStringLiteral("favorite/%1").arg(i), .text = text.mid(1, text.size() - 2),
                    .damaged = true});
    }
    for (const QString& key : favoritesBackups(favoritesKey()))
        out.append({.key = key, .text = Prefs::getString(key).value_or(QString()).toUtf8(), .damaged = true, .whole = true});
    for (const PrefsKeptRecord& k : Prefs::keptRecords(favoritesKey()))
        out.append({.key = favoritesKey(), .text = k.bytes, .damaged = true, .keptId = k.id, .keptAt = k.keptAt, .whole = true});
    return out;
}

// Adds all of the list or nothing: each entry is checked before the first is appended, so a false
// return leaves m_favorites unchanged.
bool QueltController::takeFavorites(const QJsonArray& list) {
    for (const QJsonValue& v : list)
        if (!isFavorite(v)) return false;
    QSet<QString> ids;
    for (const QVariant& f : m_favorites) ids.insert(f.toMap().value(QStringLiteral("id")).toString());
    for (const QJsonValue& v : list) {
        QVariantMap m = v.toObject().toVariantMap();
        // One already here under that id stays as it is; this one gets an id of its own.
        QString id = m.value(QStringLiteral("id")).toString();
        // If the id 42 is taken, the entry becomes 42~2, then 42~3 and so on. Each new id joins
        // the set at once, so repeats inside the given list are told apart as well.
        for (int n = 2; ids.contains(id); ++n) id = m.value(QStringLiteral("id")).toString() + QStringLiteral("~") + QString::number(n);
        m.insert(QStringLiteral("id"), id);
        ids.insert(id);
        m_favorites.append(m);
    }
    return true;
}

// Tries the given text, which may have been edited, as a favourite or a whole list. On any outcome
// but restored, the lists and the kept originals stay as they were.
UnreadableSource::RestoreOutcome QueltController::restoreUnreadable(const SyncedUnreadable& record, const QByteArray& text) {
    QJsonParseError error{};
    // A single entry gets back the brackets that unreadableRecords() cut off, so both kinds are
    // parsed as a list.
    const QJsonArray parsed = QJsonDocument::fromJson(record.whole ? text : '[' + text + ']', &error).array();
    if (error.error != QJsonParseError::NoError || (record.whole && !QJsonDocument::fromJson(text).isArray())) return RestoreOutcome::notJson;
    if (!record.whole) {
        const qsizetype at = record.key.mid(record.key.indexOf(QLatin1Char('/')) + 1).toLongLong();
        // Inside the brackets, a text such as {},{} would parse as two entries, though the record
        // stands for one.
        if (parsed.size() != 1) return RestoreOutcome::notJson;
        // takeFavorites() stands last because it changes m_favorites; a position out of range has
        // to be refused before it runs.
        if (at < 0 || at >= m_favoritesAside.size() || !takeFavorites(parsed)) return RestoreOutcome::stillUnreadable;
        m_favoritesAside.removeAt(at);
    } else {
        if (!takeFavorites(parsed)) return RestoreOutcome::stillUnreadable;
        if (record.keptId != 0) Prefs::forgetKeptRecord(record.key, record.keptId);
        else Prefs::remove(record.key);
    }
    // Written after the entry has left m_favoritesAside. The other way round, the stored list
    // would hold it both as a favourite and as an unreadable entry.
    startWriteFavorites();
    notify();
    return RestoreOutcome::restored;
}

// Drops one unreadable record for good. The record is taken by value because it is still needed
// after the awaits. For a single entry, true means it left the list; the write is started but not
// awaited.
QCoro::Task<bool> QueltController::forgetDamaged(SyncedUnreadable record) {
    bool done = true;
    if (!record.whole) {
        const qsizetype at = record.key.mid(record.key.indexOf(QLatin1Char('/')) + 1).toLongLong();
        if (at < 0 || at >= m_favoritesAside.size()) co_return false;
        m_favoritesAside.removeAt(at);
        startWriteFavorites();
    } else if (record.keptId != 0) {
        done = co_await Prefs::forgetKeptRecord(record.key, record.keptId);
    } else {
        // Still the stored text itself: the favourites as they are take its place.
        if (Prefs::getString(favoritesKey()).value_or(QString()).toUtf8() == record.text) startWriteFavorites();
        done = co_await Prefs::remove(record.key);
    }
    notify();
    co_return done;
}

QCoro::Task<> QueltController::writeLocals() {
    co_await write(QStringLiteral("locals"), listJson(m_locals, kLocalKeys));
}

// A text that stands for the mix as it sounds: tracks in order, their volumes and the master
// level. The title is left out, so changing it alone does not make the mix dirty.
QString QueltController::signature() const {
    return OrderedJson::object({{QStringLiteral("tracks"), tracksJson(m_tracks)}, {QStringLiteral("master"), m_master}})
        .toJsonString();
}

bool QueltController::dirty() const { return m_ready && !m_savedSignature.isEmpty() && signature() != m_savedSignature; }

// Makes the present mix the point that dirty() compares with. Passing nullopt leaves it tied to no
// favourite.
void QueltController::markLoaded(std::optional<QString> favoriteId) {
    m_favoriteId = std::move(favoriteId);
    m_savedSignature = signature();
    notify();
}

// Stores the present mix as a new favourite, or over the loaded one when update is set and a
// favourite is loaded. With no tracks or a blank name it returns false, with the reason in
// m_message and nothing changed.
bool QueltController::saveFavorite(const QString& name, bool update, bool keepTimer) {
    if (m_tracks.isEmpty()) {
        m_message = QStringLiteral("先加入至少一种声音。");
        return false;
    }
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        m_message = QStringLiteral("给这份混音起个名字。");
        return false;
    }
    const qint64 now = Clock::nowMs();
    QVariantMap existing;
    for (const QVariant& f : m_favorites) {
        const QVariantMap m = f.toMap();
        if (m_favoriteId && m.value(QStringLiteral("id")).toString() == *m_favoriteId) {
            existing = m;
            break;
        }
    }
    // Without a loaded favourite, an update turns into a new save, with the time in milliseconds
    // as its id.
    const QString id = update && m_favoriteId ? *m_favoriteId : QString::number(now);
    const bool timer = keepTimer && hasTimer();
    const QVariant created = existing.value(QStringLiteral("createdAt"));
    QVariantMap record{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), trimmed},
        {QStringLiteral("tracks"), m_tracks},
        {QStringLiteral("master"), m_master},
        {QStringLiteral("seconds"), timer ? QVariant(m_timerSeconds) : QVariant()},
        {QStringLiteral("fade"), timer ? QVariant(m_timerFade) : QVariant()},
        {QStringLiteral("createdAt"), update && created.isValid() && !created.isNull() ? created : QVariant(now)},
        {QStringLiteral("updatedAt"), now},
        {QStringLiteral("lastUsedAt"), now},
    };
    // The saved record goes to the front and the old one with its id is left out: saving B in A,
    // B, C gives B, A, C.
    QVariantList next{record};
    for (const QVariant& f : m_favorites)
        if (f.toMap().value(QStringLiteral("id")).toString() != id) next << f;
    m_favorites = next;
    startWriteFavorites();
    markLoaded(id);
    return true;
}

// Sorts a copy, so the stored order stays as it is. The sorts are stable: favourites with equal
// names or times keep their order from m_favorites.
QVariantList QueltController::sortedFavorites() const {
    QVariantList out = m_favorites;
    auto key = [this](const QVariantMap& m) {
        if (m_favoriteSort == QLatin1String("created")) return stamp(m, QStringLiteral("createdAt"));
        // The later of the two counts: last used at 900 and changed at 1200 sorts as 1200.
        return std::max(stamp(m, QStringLiteral("lastUsedAt")), stamp(m, QStringLiteral("updatedAt")));
    };
    if (m_favoriteSort == QLatin1String("name")) {
        std::stable_sort(out.begin(), out.end(), [](const QVariant& a, const QVariant& b) {
            return a.toMap().value(QStringLiteral("name")).toString().toLower() <
                   b.toMap().value(QStringLiteral("name")).toString().toLower();
        });
    } else {
        std::stable_sort(out.begin(), out.end(),
                         [&](const QVariant& a, const QVariant& b) { return key(a.toMap()) > key(b.toMap()); });
    }
    return out;
}

// An unknown id changes no record, but the list is still written and listeners are notified.
void QueltController::touchFavorite(const QString& id) {
    QVariantList next;
    for (const QVariant& f : m_favorites) {
        QVariantMap m = f.toMap();
        if (m.value(QStringLiteral("id")).toString() == id) m.insert(QStringLiteral("lastUsedAt"), Clock::nowMs());
        next << m;
    }
    m_favorites = next;
    startWriteFavorites();
    notify();
}

// Returns false only for a blank name. Renaming also moves updatedAt, so the favourite can rise in
// the recent order.
bool QueltController::renameFavorite(const QString& id, const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        m_message = QStringLiteral("给这份混音起个名字。");
        return false;
    }
    QVariantList next;
    for (const QVariant& f : m_favorites) {
        QVariantMap m = f.toMap();
        if (m.value(QStringLiteral("id")).toString() == id) {
            m.insert(QStringLiteral("name"), trimmed);
            m.insert(QStringLiteral("updatedAt"), Clock::nowMs());
        }
        next << m;
    }
    m_favorites = next;
    startWriteFavorites();
    notify();
    return true;
}

bool QueltController::deleteFavorite(const QString& id) {
    QVariantList next;
    for (const QVariant& f : m_favorites)
        if (f.toMap().value(QStringLiteral("id")).toString() != id) next << f;
    m_favorites = next;
    startWriteFavorites();
    // Otherwise a later update would save under the deleted id. With the id gone, saveFavorite()
    // makes a new one. The mix itself stays loaded.
    if (m_favoriteId == id) m_favoriteId.reset();
    notify();
    return true;
}

void QueltController::setFavoriteSort(const QString& sort) {
    if (sort != QLatin1String("recent") && sort != QLatin1String("created") && sort != QLatin1String("name")) return;
    m_favoriteSort = sort;
    write(QStringLiteral("favoriteSort"), sort);  // not awaited
    notify();
}

void QueltController::setDefaultFade(int seconds) {
    // A value outside the list becomes 30 here, while restore() leaves the present setting alone
    // when the stored one is not allowed.
    m_defaultFade = (seconds == 0 || seconds == 15 || seconds == 30 || seconds == 60 || seconds == 120) ? seconds : 30;
    write(QStringLiteral("defaultFade"), QString::number(m_defaultFade));  // not awaited
    notify();
}

// Copies a picked file into the sound folder, tries it in a player and only then records it.
// Cancelling ends quietly; other failures reach the caller as exceptions.
QCoro::Task<> QueltController::importLocal() {
    const std::optional<QString> picked = co_await picker().pickSoundFile();
    if (!picked || picked->isEmpty()) co_return;
    const QFileInfo info(*picked);
    // Refuses a large file by its reported size before anything is read into memory.
    if (info.exists() && info.size() > kMaxImportBytes) throw QueltStateError(QStringLiteral("单个音频不能超过 50 MB。"));
    QFile in(*picked);
    if (!in.open(QIODevice::ReadOnly)) throw QueltOtherError("cannot open the picked file");
    // Reading one byte past the limit shows that a file is too big even if its reported size was
    // wrong or it has grown since, without loading all of it.
    const QByteArray bytes = in.read(kMaxImportBytes + 1);
    in.close();
    if (bytes.isEmpty()) throw QueltStateError(QStringLiteral("没有读到音频文件。"));
    if (bytes.size() > kMaxImportBytes) throw QueltStateError(QStringLiteral("单个音频不能超过 50 MB。"));

    const QString folder = localFolder();
    if (!QDir().mkpath(folder)) throw QueltOtherError("cannot create the sound folder");
    const qint64 now = Clock::nowMs();
    const QString id = QStringLiteral("local:") + QString::number(now);
    const QString path = folder + QStringLiteral("/local_") + QString::number(now) + QLatin1Char('.') +
                         safeExtension(info.fileName());
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush()) {
            // Closed before removal, since Windows does not delete a file that is still open. A
            // partial copy is not left behind.
            out.close();
            QFile::remove(path);
            throw QueltOtherError("cannot write the sound copy");
        }
    }

    auto probe = AudioLayer::instance().createPlayer();
    std::exception_ptr failure;
    try {
        co_await probe->setSource(AudioSource::file(path));
        const qint64 ms = (co_await probe->duration()).value_or(0);
        // Both ends are allowed: 5000 ms passes and 4999 does not. An unknown duration was turned
        // into 0 above and so is refused too.
        if (ms < 5000 || ms > 600000) {
            QFile::remove(path);
            throw QueltStateError(QStringLiteral("音频时长需在 5 秒到 10 分钟之间。"));
        }
        const QVariantMap record{
            {QStringLiteral("id"), id},
            {QStringLiteral("name"), info.fileName()},
            {QStringLiteral("duration"), qint64(std::llround(ms / 1000.0))},
            {QStringLiteral("size"), qint64(bytes.size())},
            {QStringLiteral("bytes"), qint64(bytes.size())},
            {QStringLiteral("path"), path},
        };
        QVariantList next = m_locals;
        next << record;
        m_locals = next;
        m_available.insert(id);
        co_await writeLocals();
    } catch (const AudioException&) {
        // A copy the player cannot read is of no use to anyone.
        QFile::remove(path);
        failure = std::current_exception();
    } catch (...) {
        // A refused duration has already removed its copy. A failure in writeLocals() comes after
        // the record joined m_locals, so the file it points to stays.
        failure = std::current_exception();
    }
    // The player is disposed of here because C++ does not allow co_await inside a catch block;
    // that is why the failure is carried in an exception_ptr. An error from dispose() is swallowed
    // so that it cannot hide the first failure or undo a finished import.
    try {
        co_await probe->dispose();
    } catch (...) {
    }
    if (failure) std::rethrow_exception(failure);
}

// Removes an imported sound from the disk, the list and the present mix. An unknown id does
// nothing. Favourites that use the sound are not changed here.
QCoro::Task<> QueltController::deleteLocal(QString id) {
    QVariantMap record;
    for (const QVariant& r : m_locals)
        if (r.toMap().value(QStringLiteral("id")).toString() == id) record = r.toMap();
    if (record.isEmpty()) co_return;
    // Awaited before the file is removed, so the sound's player is dealt with first.
    co_await dropPlayer(id);
    const QString path = record.value(QStringLiteral("path")).toString();
    // Only our own copies are ever deleted, whatever a stored record says.
    if (insideLocalFolder(path)) QFile::remove(path);
    // Built from m_locals as it is after the await, so a sound imported in the meantime is not
    // lost.
    QVariantList next;
    for (const QVariant& r : m_locals)
        if (r.toMap().value(QStringLiteral("id")).toString() != id) next << r;
    m_locals = next;
    m_available.remove(id);
    QVariantList tracks;
    for (const QVariant& t : m_tracks)
        if (t.toMap().value(QStringLiteral("id")).toString() != id) tracks << t;
    const bool inMix = tracks.size() != m_tracks.size();
    m_tracks = tracks;
    co_await writeLocals();
    // The saved draft must not keep a sound that no longer exists.
    if (inMix) co_await writeDraft();
}
