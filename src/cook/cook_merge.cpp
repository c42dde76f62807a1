/*
 * Saves a recipe that another device may have saved meanwhile, and merges plain lists in the same
 * three-way manner. saveRecipe() sends the edit with the revision it was made from. A 409 carrying
 * the account's recipe leads through recipe() to a merged copy, which goes out again against that
 * newer revision. recipe() and lists() both put their data into JSON documents, describe them with
 * a SyncedShape and leave the decisions to RecordMerge::merge.
 */
#include "cook/cook_merge.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include "services/api.h"
#include "state/record_merge.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

namespace {

// The merge works on documents, so lists() wraps each bare array under "rows"; the name here and
// the one used there must agree.
SyncedShape cookListShape() {
    return SyncedShape{.members = {SyncedMember{.name = u"rows"_s, .kind = SyncedMember::Kind::list, .keyPrefix = u"row/"_s}},
                       .stampField = u"at"_s};
}

// A diary entry without an id stands for itself: what it holds is its key
// for the merge, and the key goes again afterwards.
const QString kContentKey = u"~entry-"_s;

// Entries with equal content get the same key in all three copies, so the merge can match them.
// Changing such an entry changes its key, which makes it look like one entry removed and another
// added. The hash is taken before the key is inserted.
QJsonArray keyedDiary(const QJsonValue& diary) {
    QJsonArray out;
    for (const QJsonValue& v : diary.toArray()) {
        QJsonObject o = v.toObject();
        if (o.value(u"id").toString().isEmpty())
            o.insert(u"id"_s, kContentKey + QString::fromLatin1(QCryptographicHash::hash(QJsonDocument(o).toJson(QJsonDocument::Compact),
                                                                                          QCryptographicHash::Sha1).toHex()));
        out.append(o);
    }
    return out;
}

QJsonObject recipeDocument(const Recipe& r) {
    QJsonObject o = r.toJson().toJsonValue().toObject();
    o.insert(u"diary"_s, keyedDiary(o.value(u"diary")));
    return o;
}

}  // namespace

namespace CookMerge {

QJsonArray lists(const QJsonArray& base, const QJsonArray& local, const QJsonArray& remote, qint64 localAt, qint64 remoteAt) {
    const QJsonObject merged = RecordMerge::merge(QJsonObject{{u"rows"_s, base}}, QJsonObject{{u"rows"_s, local}},
                                                  QJsonObject{{u"rows"_s, remote}}, cookListShape(),
                                                  SyncedConflictStamps{.localDocument = localAt, .remoteDocument = remoteAt}, nullptr);
    return merged.value(u"rows").toArray();
}

// Local changes are dated by `localAt`, the account's by its own updatedAt.
Recipe recipe(const Recipe& base, const Recipe& local, const Recipe& remote, qint64 localAt) {
    const SyncedShape shape{
        .members = {SyncedMember{.name = u"diary"_s, .kind = SyncedMember::Kind::list, .keyPrefix = u"diary/"_s}},
        .stampField = u"updatedAt"_s};
    QJsonObject merged = RecordMerge::merge(recipeDocument(base), recipeDocument(local), recipeDocument(remote), shape,
                                            SyncedConflictStamps{.localDocument = localAt, .remoteDocument = remote.updatedAt},
                                            nullptr);
    QJsonArray diary;
    for (const QJsonValue& v : merged.value(u"diary").toArray()) {
        QJsonObject o = v.toObject();
        // Keys made by keyedDiary() must not reach the saved recipe; real ids stay as they are.
        if (o.value(u"id").toString().startsWith(kContentKey)) o.insert(u"id"_s, QString());
        diary.append(o);
    }
    merged.insert(u"diary"_s, diary);
    Recipe out = Recipe::fromJson(merged);
    // The account's copy is what the next save is made from.
    out.updatedAt = remote.updatedAt;
    // Ownership follows the account's copy, whatever the merge chose.
    out.owner = remote.owner;
    out.ownerAv = remote.ownerAv;
    out.mine = remote.mine;
    return out;
}

RecipeSender recipeBackEnd() {
    // The lambda captures nothing: a coroutine outlives the call that started it, and its by-value
    // parameters live on in its frame.
    return [](Recipe recipe, std::optional<qint64> baseAt) -> QCoro::Task<Recipe> {
        OrderedJson body = OrderedJson::object({{"recipe", recipe.toJson()}});
        if (baseAt) body.set(u"baseAt"_s, *baseAt);
        QCoro::Task<QJsonObject> posting = Api::post(u"/api/cook/recipe"_s, std::move(body));
        const QJsonObject reply = co_await std::move(posting);
        // The caller goes on with the saved copy, so a reply without one is a failure.
        const QJsonValue saved = reply.value(u"recipe");
        // Status 0 keeps saveRecipe() from taking this for a conflict, so it goes straight to the
        // caller.
        if (!saved.isObject()) throw ApiException(u"服务未响应（0）"_s, 0);
        co_return Recipe::fromJson(saved.toObject());
    };
}

QCoro::Task<Recipe> saveRecipe(Recipe base, Recipe edited, RecipeSender send) {
    // A recipe the account does not hold yet has nothing to be refused over.
    std::optional<qint64> baseAt;
    if (!base.id.isEmpty() && base.updatedAt > 0) baseAt = base.updatedAt;
    // Taken once, before the first send, so that retries do not make the edit look newer than it
    // is.
    const qint64 editedAt = Clock::nowMs();
    for (int attempt = 0;; ++attempt) {
        std::optional<Recipe> stored;
        try {
            QCoro::Task<Recipe> sending = send(edited, baseAt);
            co_return co_await std::move(sending);
        } catch (const ApiException& e) {
            const QJsonValue theirs = e.body ? e.body->value(u"recipe") : QJsonValue();
            // Other saves that keep coming end in the refusal after a few rounds.
            if (e.status != 409 || !theirs.isObject() || attempt >= 3) throw;
            stored = Recipe::fromJson(theirs.toObject());
        }
        // Merge before `base` moves on. With base 10 and the account at 12, the merge compares
        // against 10, and the next send names 12.
        edited = recipe(base, edited, *stored, editedAt);
        base = *stored;
        baseAt = stored->updatedAt;
    }
}

// JSON numbers are doubles, so a revision is exact up to 2^53; a number written as a string gives
// none.
std::optional<qint64> revisionOf(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    return qint64(v.toDouble());
}

}  // namespace CookMerge
