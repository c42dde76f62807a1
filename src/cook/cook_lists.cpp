/*
 * Adds the shopping list's and the fridge's own edits to CookListModel. An edit changes the rows
 * in memory first and then calls save, which sends the whole list through the sender; the model
 * turns the answer back into rows and reports failures. Without a sender of its own, a list posts
 * to the back end through saveCookList.
 */
#include "cook/cook_lists.h"

#include "cook/recipe_detail.h"
#include "services/api.h"
#include "services/notifications.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

CookToast defaultCookToast() {
    return [](const QString& text) { Notifications::toast(text); };
}

namespace {

// POST "/api/cook/<member>" {"<member>": [...], "baseAt": the revision, when known}.
template <typename T>
QCoro::Task<CookListSaved<T>> saveCookList(QString member, QList<T> items, std::optional<qint64> baseAt) {
    OrderedJson list = OrderedJson::array();
    for (const T& item : items) list.append(item.toJson());
    OrderedJson body = OrderedJson::object({{member, std::move(list)}});
    // Left out when no revision is known; the back end then takes the list as it is.
    if (baseAt) body.set(u"baseAt"_s, *baseAt);
    QCoro::Task<QJsonObject> posting = Api::post(u"/api/cook/"_s + member, std::move(body));
    // Exceptions pass through to the model's save loop, which merges and resends on a 409 and
    // otherwise reports the failure.
    const QJsonObject reply = co_await std::move(posting);
    co_return CookListSaved<T>{listOf<T>(reply.value(member)), CookMerge::revisionOf(reply.value(u"at"))};
}

}  // namespace

// The member name is the path's last part, the key in the request and reply, and the key the model
// looks up in a refusal, so the two uses here must agree.
ShoppingList::ShoppingList(Sender send, CookToast toast)
    : CookListModel(u"shopping"_s,
                    send ? std::move(send) : Sender([](QList<ShoppingItem> items, std::optional<qint64> at) {
                        return saveCookList(u"shopping"_s, std::move(items), at);
                    }),
                    u"清单保存失败"_s, std::move(toast)) {}

bool ShoppingList::add(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    // The stored id starts empty; until an answer brings one, the local key alone identifies the
    // row.
    append({QString(), t, false});
    save();
    return true;
}

void ShoppingList::toggle(quint64 key) {
    const ShoppingItem* item = find(key);
    if (!item) return;
    // Edits a copy, so the change goes through replace, which counts it as a local edit and
    // notifies the view.
    ShoppingItem next = *item;
    next.done = !next.done;
    replace(key, next);
    save();
}

void ShoppingList::removeItem(quint64 key) {
    if (remove(key)) save();
}

QCoro::Task<> ShoppingList::addRecipe(Recipe recipe) {
    const QList<ShoppingItem> lines = RecipeDetail::newShoppingLines(items(), recipe);
    // Holds the model's shared state rather than this object, so it can be called after the wait
    // even if the list is gone by then.
    const CookToast toast = toaster();
    if (lines.isEmpty()) {
        toast(u"食材已经在购物清单里了"_s);
        co_return;
    }
    for (const ShoppingItem& line : lines) append(line);
    QCoro::Task<bool> pending = save();
    const bool ok = co_await std::move(pending);
    // On failure the model has already shown its own text, and the added rows stay for the next
    // save.
    if (ok) toast(RecipeDetail::shoppingAddedToast(int(lines.size())));
}

FridgeList::FridgeList(Sender send, CookToast toast)
    : CookListModel(u"fridge"_s,
                    send ? std::move(send) : Sender([](QList<FridgeItem> items, std::optional<qint64> at) {
                        return saveCookList(u"fridge"_s, std::move(items), at);
                    }),
                    u"冰箱保存失败"_s, std::move(toast)) {}

void FridgeList::add(const FridgeItem& item) {
    append(item);
    save();
}

void FridgeList::edit(quint64 key, const FridgeItem& item) {
    if (replace(key, item)) save();
}

void FridgeList::removeItem(quint64 key) {
    if (remove(key)) save();
}

QString FridgeList::segmentLabel() const { return u"我的冰箱 "_s + QString::number(size()); }

namespace FridgeRules {

QString today() {
    const QDate d = Clock::today();
    // Padding makes text order match date order: "2024-09-30" sorts before "2024-10-01", while
    // "2024-9-30" would sort after it.
    return QString::number(d.year()) + u'-' + QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')) + u'-' +
           QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
}

bool expired(const FridgeItem& item, const QString& today) { return !item.expDate.isEmpty() && item.expDate < today; }

QString quantityLine(const FridgeItem& item) {
    QString line = item.qty + u' ' + item.unit;
    if (!item.expDate.isEmpty()) line += u" · 到期 "_s + item.expDate;
    return line;
}

}  // namespace FridgeRules
