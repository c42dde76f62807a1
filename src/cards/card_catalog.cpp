/*
 * Loads, checks and serves the card index from one process-wide state. ensureLoaded starts a
 * single load, which tries the cached text, then the bundled asset, and then sets off a remote
 * fetch it does not wait for. All three sources go through _applyRaw, which either replaces the
 * whole catalogue or leaves it alone. Queries such as pick and byId only read what was installed
 * last. A fetched text is cached only once it has parsed, and the next start tries it first.
 */
#include "cards/card_catalog.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "services/models.h"
#include "services/object_storage.h"
#include "services/platform_native.h"
#include "services/prefs.h"
#include "services/public_http.h"
#include "toolkit/json_number.h"
#include "utils/links.h"

namespace {

const QString kIndexKey = QStringLiteral("tovra_cards_index");
const QString kIndexAsset = QStringLiteral(":/assets/cards_index.json");

struct CatalogState {
    QList<CardFace> all;
    QList<CardCategory> categories;
    bool loaded = false;
    std::optional<QFuture<void>> loadFuture;
    std::function<void()> onChanged;
    int loads = 0;
    // Raised by resetForTests, so a fetch of an earlier test cannot install late.
    int generation = 0;
};

CatalogState& state() {
    static CatalogState s;
    return s;
}

bool isMissing(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

QString textOf(const QJsonValue& v) { return isMissing(v) ? QString() : jsonTextForm(v); }

// An absent or null size takes the fallback; text such as "750" throws, which makes _applyRaw
// reject the whole index. A number that readJsonInt gives no value for becomes 0.
int dimension(const QJsonValue& v, int fallback, const char* key) {
    if (isMissing(v)) return fallback;
    if (!v.isDouble()) throw CardIndexError(std::string("card ") + key + " is not a number");
    return readJsonInt(v).value_or(0);
}


// The promise is passed by value so that the coroutine's frame keeps it alive until finish()
// releases the waiters in ensureLoaded.
QCoro::Task<> runLoad(std::shared_ptr<QPromise<void>> promise) {
    co_await CardCatalog::_load();
    promise->finish();
}

}  // namespace

// ---------------------------------------------------------------- CardFace

QString CardFace::url() const {
    // The file is split first so that its slashes stay separators: "a/b.png" is passed on as card,
    // a, b.png.
    return ObjectStorage::url(QStringList{QStringLiteral("card")} + file.split(QLatin1Char('/')));
}

bool CardFace::isAsset() const { return file.startsWith(QLatin1String("assets/")); }

QString CardFace::asset() const { return isAsset() ? file : QString(); }

QString CardFace::label() const {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // For the id "spring/12" this is 12, which is shown; "spring/gold" gives the fallback word. An
    // id without a slash is tested whole.
    const QString last = id.section(QLatin1Char('/'), -1);
    return digits.match(last).hasMatch() ? last : QStringLiteral("特别");
}

std::optional<CardFace> CardFace::fromJson(const QJsonObject& j, const QString& categoryName) {
    const QString id = textOf(j.value(QLatin1String("id"))).trimmed();
    const QString file = textOf(j.value(QLatin1String("file"))).trimmed();
    if (id.isEmpty() || file.isEmpty()) return std::nullopt;
    CardFace f;
    f.id = id;
    f.name = categoryName;
    f.file = file;
    f.w = dimension(j.value(QLatin1String("w")), 750, "w");
    f.h = dimension(j.value(QLatin1String("h")), 1000, "h");
    return f;
}

// ---------------------------------------------------------------- CardCatalog

QCoro::Task<> CardCatalog::ensureLoaded() {
    CatalogState& s = state();
    if (s.loaded) co_return;
    // The future is stored before runLoad starts, because that coroutine runs at once up to its
    // first suspension. A second caller then finds the future and waits on it instead of loading
    // again.
    if (!s.loadFuture) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        s.loadFuture = promise->future();
        runLoad(promise);  // may finish before this returns
    }
    QFuture<void> pending = *s.loadFuture;
    co_await pending;
}

bool CardCatalog::isLoaded() { return state().loaded; }

QCoro::Task<> CardCatalog::_load() {
    CatalogState& s = state();
    ++s.loads;
    if (const auto cached = Prefs::getString(kIndexKey)) {
        if (_applyRaw(*cached)) s.loaded = true;
    }
    // Reached when there is no cached text or it was rejected. loaded becomes true even if the
    // asset fails too, so a loaded catalogue can be empty and pick then returns null.
    if (!s.loaded) {
        QFile asset(kIndexAsset);
        if (asset.open(QIODevice::ReadOnly)) _applyRaw(QString::fromUtf8(asset.readAll()));
        s.loaded = true;
    }
    // Not awaited, so the network does not hold up those waiting for the first load; a later
    // success swaps the lists and calls onChanged.
    _refreshRemote();
    co_return;
}

QCoro::Task<> CardCatalog::_refreshRemote() {
    const QString base = storageBase();
    if (base.isEmpty()) co_return;
    const QUrl url(base + QStringLiteral("/card/index.json"));
    const int generation = state().generation;
    const PublicReply reply = co_await PublicHttp::get(url, remoteTimeout(), {.json = false});
    if (!reply.ok()) co_return;
    if (generation != state().generation) co_return;
    const QString text = QString::fromUtf8(reply.body);
    if (!_applyRaw(text)) co_return;
    try {
        co_await Prefs::setString(kIndexKey, text);
    } catch (...) {
        // the catalogue in memory is already new; the cache catches up at a later start
    }
}

// Builds a local list and touches the state only if at least one card is left. Incomplete entries
// are skipped one by one: a category without an id, a cards array or a usable card, and a card
// without an id or file. A size of the wrong type throws instead and rejects the whole text.
bool CardCatalog::_applyRaw(const QString& text) {
    QList<CardCategory> kept;
    try {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject()) return false;
        const QJsonValue cats = doc.object().value(QLatin1String("categories"));
        if (!cats.isArray() || cats.toArray().isEmpty()) return false;
        for (const QJsonValue& c : cats.toArray()) {
            if (!c.isObject()) continue;
            const QJsonObject cat = c.toObject();
            const QString id = textOf(cat.value(QLatin1String("id"))).trimmed();
            if (id.isEmpty()) continue;
            const QJsonValue nameValue = cat.value(QLatin1String("name"));
            // Only an absent or null name falls back to the id; a name that is present but blank
            // stays empty.
            const QString name = isMissing(nameValue) ? id : textOf(nameValue).trimmed();
            const QJsonValue cards = cat.value(QLatin1String("cards"));
            if (!cards.isArray()) continue;
            CardCategory category{name, {}};
            for (const QJsonValue& card : cards.toArray()) {
                if (!card.isObject()) continue;
                if (auto face = CardFace::fromJson(card.toObject(), name)) category.cards.append(*face);
            }
            if (!category.cards.isEmpty()) kept.append(std::move(category));
        }
    } catch (...) {
        return false;
    }
    if (kept.isEmpty()) return false;

    QList<CardFace> faces;
    for (const CardCategory& c : std::as_const(kept)) faces.append(c.cards);
    // Both lists are in place before onChanged runs, so the callback sees the new catalogue.
    // During the first load it runs while isLoaded() is still false.
    CatalogState& s = state();
    s.categories = std::move(kept);
    s.all = std::move(faces);
    if (s.onChanged) s.onChanged();
    return true;
}

std::optional<CardFace> CardCatalog::pick(const QSet<QString>& owned, const std::optional<QString>& exclude) {
    const QList<CardFace> faces = state().all;
    if (faces.isEmpty()) return std::nullopt;
    const auto notExcluded = [&](const CardFace& f) { return !exclude || f.id != *exclude; };
    // The choice widens in steps: unowned and not excluded, then anything not excluded, then all
    // faces. With A and B both owned and A excluded, B is drawn; with A alone in the catalogue, A
    // is drawn despite the exclusion.
    QList<CardFace> candidates;
    for (const CardFace& f : faces)
        if (!owned.contains(f.id) && notExcluded(f)) candidates.append(f);
    if (candidates.isEmpty())
        for (const CardFace& f : faces)
            if (notExcluded(f)) candidates.append(f);
    const QList<CardFace>& from = candidates.isEmpty() ? faces : candidates;
    return from.at(int(QRandomGenerator::global()->bounded(qint64(from.size()))));
}

std::optional<CardFace> CardCatalog::byId(const QString& id) {
    if (id.isEmpty()) return std::nullopt;
    for (const CardFace& f : state().all)
        if (f.id == id) return f;
    return std::nullopt;
}

QList<CardFace> CardCatalog::all() { return state().all; }

QList<CardCategory> CardCatalog::categories() { return state().categories; }

std::function<void()>& CardCatalog::onChanged() { return state().onChanged; }

QString CardCatalog::storageBase() { return ObjectStorage::base(); }

void CardCatalog::setStorageBase(const QString& base) { ObjectStorage::setBase(base); }

std::chrono::milliseconds& CardCatalog::remoteTimeout() {
    static std::chrono::milliseconds t{6000};
    return t;
}

void CardCatalog::resetForTests() {
    // The fresh state also drops the onChanged callback and the load count. The generation has to
    // go on rising, or a fetch still pending could match it again.
    CatalogState& s = state();
    const int generation = s.generation + 1;
    s = CatalogState{};
    s.generation = generation;
    ObjectStorage::setBase(QString());
    remoteTimeout() = std::chrono::milliseconds(6000);
}

int CardCatalog::loadCountForTests() { return state().loads; }
