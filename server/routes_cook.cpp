// Recipe diary: own recipes, the public square, shopping list, fridge and
// recipe pictures.
#include <QJsonDocument>

#include "server_core.h"
#include "toolkit/clock.h"

namespace devserver {

namespace {

// Keeps the fields a recipe has, with their types; the server owns
// "updatedAt", "owner", "ownerAv" and "mine".
QJsonObject cleanRecipe(const QJsonObject& r) {
    // Only keys named in these three lists are copied, so anything else the device sends is
    // dropped. A new recipe field has to be added to the list of its type, or it is lost on save.
    static const QStringList texts = {QStringLiteral("name"), QStringLiteral("emoji"), QStringLiteral("cuisine"),
                                      QStringLiteral("dishType"), QStringLiteral("cover"), QStringLiteral("source"),
                                      QStringLiteral("note"), QStringLiteral("fromOwner"), QStringLiteral("visibility")};
    static const QStringList numbers = {QStringLiteral("prepMin"), QStringLiteral("cookMin"), QStringLiteral("calories"),
                                        QStringLiteral("servings"), QStringLiteral("createdAt")};
    static const QStringList lists = {QStringLiteral("tags"), QStringLiteral("ingredients"), QStringLiteral("steps"),
                                      QStringLiteral("diary")};
    QJsonObject out;
    for (const QString& k : texts) out.insert(k, text(r, k.toLatin1().constData(), 4000));
    // One range serves all the numbers, from 0 to 2^50 = 1125899906842624.
    for (const QString& k : numbers) out.insert(k, integer(r, k.toLatin1().constData(), 0, 1LL << 50, 0));
    for (const QString& k : lists) out.insert(k, array(r, k.toLatin1().constData(), 200));
    // Blanks alone do not count as a name, though a real name is stored with the blanks it came
    // with.
    if (out.value(QLatin1String("name")).toString().trimmed().isEmpty()) fail(400, QStringLiteral("请填写菜名"));
    const QString vis = out.value(QLatin1String("visibility")).toString();
    // Only the exact word "public" publishes a recipe; a missing value, "Public" or anything else
    // is stored as "private".
    if (vis != QLatin1String("public")) out.insert(QStringLiteral("visibility"), QStringLiteral("private"));
    return out;
}

// Builds the reply form of a recipe. The server's fields are inserted after the stored body, so
// they replace any keys of the same name in it. An owner whose account is not found gives null for
// both name and avatar.
QJsonObject recipeJson(Server& s, const QString& id, qint64 owner, qint64 updated, const QJsonObject& body, qint64 viewer) {
    QJsonObject r = body;
    r.insert(QStringLiteral("id"), id);
    r.insert(QStringLiteral("updatedAt"), updated);
    const auto u = s.userById(owner);
    r.insert(QStringLiteral("owner"), u ? QJsonValue(u->name) : QJsonValue());
    r.insert(QStringLiteral("ownerAv"), u && !u->av.isEmpty() ? QJsonValue(u->av) : QJsonValue());
    r.insert(QStringLiteral("mine"), owner == viewer);
    return r;
}

// "where" is joined into the SQL as it stands, so pass only fixed text from the code and put
// values into "binds". It returns at most 500 recipes, last saved first, with a user lookup for
// each row.
QJsonArray recipes(Server& s, const QString& where, const QVariantList& binds, qint64 viewer) {
    QSqlQuery q = s.sql(QStringLiteral("SELECT id, user_id, updated, body FROM recipes WHERE ") + where +
                            QStringLiteral(" ORDER BY updated DESC LIMIT 500"), binds);
    QJsonArray out;
    while (q.next())
        out.append(recipeJson(s, q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                              QJsonDocument::fromJson(q.value(3).toByteArray()).object(), viewer));
    return out;
}

// A list of items with the given text fields (and "done" for the shopping list).
QJsonArray cleanItems(const QJsonArray& items, const QStringList& fields, bool withDone) {
    QJsonArray out;
    for (const QJsonValue& v : items) {
        // One entry that is not an object refuses the whole list; nothing is skipped silently.
        if (!v.isObject()) fail(400, QStringLiteral("条目格式有误"));
        const QJsonObject o = v.toObject();
        QJsonObject item;
        for (const QString& f : fields) item.insert(f, text(o, f.toLatin1().constData(), 400));
        // Gives an entry without an id a new one. This works only because both field lists include
        // "id"; without it there, each save would replace the ids that devices sent.
        if (item.value(QLatin1String("id")).toString().isEmpty()) item.insert(QStringLiteral("id"), randomHex(8));
        if (withDone) item.insert(QStringLiteral("done"), flag(o, "done"));
        out.append(item);
    }
    return out;
}

// A device that names the revision its list came from ("baseAt") is refused
// when another save came since: it merges the stored list, which comes with
// the refusal, and sends again. A save without one is taken as before.
void saveList(Ctx& c, const QString& kind, const QJsonArray& items, QJsonObject* reply) {
    qint64 at = 0;
    const std::optional<QJsonValue> stored = c.server.doc(c.uid(), kind, &at);
    // The stamps must be equal. A baseAt above the stored stamp is refused just like an older one,
    // since neither names the list stored now.
    if (c.body.contains(QLatin1String("baseAt")) && integer(c.body, "baseAt", 0, 1LL << 53) != at)
        fail(409, QStringLiteral("另一台设备也修改过这份清单"),
             {{kind, stored && stored->isArray() ? *stored : QJsonValue(QJsonArray())}, {QStringLiteral("at"), at}});
    // Each save its own stamp, even two within one millisecond.
    const qint64 now = std::max(Clock::nowMs(), at + 1);
    // The new stamp also rises when the clock steps back: with 5000 stored and a clock at 4990, it
    // is 5001.
    c.server.setDoc(c.uid(), kind, items, now);
    // The cleaned list goes back to the device, because entries may have been given ids it does
    // not know yet.
    reply->insert(kind, items);
    reply->insert(QStringLiteral("at"), now);
}

// Gives an empty array when nothing is stored or the stored value is not an array, so replies
// always carry a list. The stamp comes back through "at".
QJsonArray storedList(Server& s, qint64 uid, const QString& kind, qint64* at) {
    const std::optional<QJsonValue> stored = s.doc(uid, kind, at);
    return stored && stored->isArray() ? stored->toArray() : QJsonArray();
}

const QStringList kFridgeFields = {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("qty"),
                                   QStringLiteral("unit"), QStringLiteral("buyDate"), QStringLiteral("expDate")};
const QStringList kShoppingFields = {QStringLiteral("id"), QStringLiteral("text")};

}  // namespace

// Registers the recipe, list and picture handlers. The two lists go through cleanItems() and
// saveList(), while recipes have their own table and do the same stamp check inside their handler.
void addCookRoutes(Server& s) {
    s.add("GET", QStringLiteral("/plenkapi/api/cook"), Access::Required, [](Ctx& c) {
        qint64 shoppingAt = 0, fridgeAt = 0;
        // Both lists are read before the reply is built, since these calls also fill in the stamps
        // it carries. A device sends such a stamp back as "baseAt" with its next save.
        const QJsonArray shopping = storedList(c.server, c.uid(), QStringLiteral("shopping"), &shoppingAt);
        const QJsonArray fridge = storedList(c.server, c.uid(), QStringLiteral("fridge"), &fridgeAt);
        return json({{QStringLiteral("recipes"), recipes(c.server, QStringLiteral("user_id = ?"), {c.uid()}, c.uid())},
                     {QStringLiteral("shopping"), shopping},
                     {QStringLiteral("fridge"), fridge},
                     {QStringLiteral("shoppingAt"), shoppingAt},
                     {QStringLiteral("fridgeAt"), fridgeAt}});
    });

    s.add("GET", QStringLiteral("/plenkapi/api/cook/square"), Access::Required, [](Ctx& c) {
        // Selects by the visibility column, not by the body. The caller's own public recipes are
        // in the result too, with "mine" set to true.
        return json({{QStringLiteral("recipes"), recipes(c.server, QStringLiteral("visibility = 'public'"), {}, c.uid())}});
    });

    s.add("POST", QStringLiteral("/plenkapi/api/cook/recipe"), Access::Required, [](Ctx& c) {
        const QJsonObject given = object(c.body, "recipe", true);
        const QJsonObject body = cleanRecipe(given);
        // Read from the given object, because cleanRecipe() does not keep "id".
        QString id = text(given, "id", 64).trimmed();
        qint64 storedAt = 0;
        if (!id.isEmpty()) {
            if (!isIdText(id)) fail(400, QStringLiteral("字段格式有误：id"));
            QSqlQuery q = c.server.sql(QStringLiteral("SELECT user_id, updated, body FROM recipes WHERE id = ?"), {id});
            // An id that is not in the table is no error: the recipe is created under the id the
            // device chose, and storedAt stays 0.
            if (q.next()) {
                // Has to come before the write, because the upsert below updates a row by id alone
                // and does not look at its owner.
                if (q.value(0).toLongLong() != c.uid()) fail(403, QStringLiteral("不能修改别人的菜谱"));
                storedAt = q.value(1).toLongLong();
                // Saved from an older copy ("baseAt"): the device merges ours
                // (its diary above all) and sends again.
                if (c.body.contains(QLatin1String("baseAt")) && integer(c.body, "baseAt", 0, 1LL << 53) != storedAt)
                    fail(409, QStringLiteral("另一台设备也修改过这份菜谱"),
                         {{QStringLiteral("recipe"), recipeJson(c.server, id, c.uid(), storedAt,
                                                                QJsonDocument::fromJson(q.value(2).toByteArray()).object(), c.uid())}});
            }
        } else {
            id = randomHex(12);
        }
        // Always above the stored stamp, so another device can tell that the recipe changed. With
        // 5000 stored and a clock still at 5000 it becomes 5001; a new recipe simply gets the
        // clock's time.
        const qint64 now = std::max(Clock::nowMs(), storedAt + 1);
        // On a conflict user_id is left alone, so a recipe keeps its owner. The visibility column
        // repeats the body's value and both are written here together; if they parted, the square
        // would list the wrong recipes.
        c.server.sql(QStringLiteral("INSERT INTO recipes (id, user_id, visibility, updated, body) VALUES (?, ?, ?, ?, ?)"
                                    " ON CONFLICT (id) DO UPDATE SET visibility = excluded.visibility,"
                                    " updated = excluded.updated, body = excluded.body"),
                     {id, c.uid(), body.value(QLatin1String("visibility")).toString(), now,
                      QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))});
        return json({{QStringLiteral("recipe"), recipeJson(c.server, id, c.uid(), now, body, c.uid())}});
    }, kDocumentBody);

    s.add("POST", QStringLiteral("/plenkapi/api/cook/recipe/delete"), Access::Required, [](Ctx& c) {
        const QString id = idText(c.body, "id");
        QSqlQuery q = c.server.sql(QStringLiteral("SELECT user_id FROM recipes WHERE id = ?"), {id});
        // Looked up before deleting so that a missing recipe (404) and somebody else's (403) get
        // different answers.
        if (!q.next()) fail(404, QStringLiteral("菜谱不存在或已删除"));
        if (q.value(0).toLongLong() != c.uid()) fail(403, QStringLiteral("不能删除别人的菜谱"));
        c.server.sql(QStringLiteral("DELETE FROM recipes WHERE id = ?"), {id});
        return ok();
    });

    s.add("POST", QStringLiteral("/plenkapi/api/cook/img"), Access::Required, [](Ctx& c) {
        const QString url = c.server.storeDataUrl(c.uid(), text(c.body, "img", int(kMediaBody), true), Server::MediaKind::Image);
        return ok({{QStringLiteral("url"), url}});
    }, kMediaBody);

    s.add("POST", QStringLiteral("/plenkapi/api/cook/shopping"), Access::Required, [](Ctx& c) {
        QJsonObject reply;
        // An empty array is a valid list and clears what was stored. "done" is kept for shopping
        // entries only.
        saveList(c, QStringLiteral("shopping"), cleanItems(array(c.body, "shopping", 1000, true), kShoppingFields, true), &reply);
        return ok(reply);
    }, kDocumentBody);

    s.add("POST", QStringLiteral("/plenkapi/api/cook/fridge"), Access::Required, [](Ctx& c) {
        QJsonObject reply;
        saveList(c, QStringLiteral("fridge"), cleanItems(array(c.body, "fridge", 1000, true), kFridgeFields, false), &reply);
        return ok(reply);
    }, kDocumentBody);
}

}  // namespace devserver
