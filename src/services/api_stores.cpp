// Whole-document stores and the recipe diary.
#include "services/api.h"

using namespace Qt::StringLiterals;

#include "services/api_detail.h"
#include "services/models.h"

namespace {

// Keeps the list's order. An empty list becomes an empty array, which is how a caller sends a list
// that has been cleared.
template <typename T>
OrderedJson _storeJsonList(const QList<T>& items) {
    OrderedJson out = OrderedJson::array();
    for (const auto& item : items) out.append(item.toJson());
    return out;
}

// The key is taken by value because callers pass a temporary and return before the reply arrives.
// A reference would dangle once the coroutine resumes.
template <typename T>
QCoro::Task<QList<T>> _listOf(QCoro::Task<QJsonObject> pending, QString key) {
    const QJsonObject reply = co_await std::move(pending);
    co_return listOf<T>(reply.value(key));
}

// The editor goes on with the saved copy, so a reply without one is a failure.
QCoro::Task<Recipe> _recipeOf(QCoro::Task<QJsonObject> pending) {
    const QJsonObject reply = co_await std::move(pending);
    const QJsonValue saved = reply.value(u"recipe");
    // Also catches a reply with no recipe key at all, since that reads as undefined.
    if (!saved.isObject()) throw ApiException(u"服务未响应（0）"_s, 0);
    co_return Recipe::fromJson(saved.toObject());
}

QCoro::Task<QString> _urlOf(QCoro::Task<QJsonObject> pending) {
    const QJsonObject reply = co_await std::move(pending);
    const QJsonValue url = reply.value(u"url");
    // A missing or null url gives a null string instead of an exception, so callers have to check
    // the result before using it.
    co_return (url.isUndefined() || url.isNull()) ? QString() : jsonTextForm(url);
}

// A whole store's document goes up as {"<field>": document}: moved in (an
// initializer list would copy the tree, and free the copy, on this thread)
// and written out on a worker.
ApiRequestOptions apiStoresSave(const QString& field, OrderedJson document) {
    OrderedJson body = OrderedJson::object();
    body.set(field, std::move(document));
    ApiRequestOptions options;
    options.body = std::move(body);
    options.offThread = true;
    // The reply to a save gets the same size limit as the document loads.
    options.maxReplyBytes = kDocumentReplyLimit;
    return options;
}

}  // namespace

// Hands on whatever JSON value the server sent, without the object conversion the saves use, so
// the caller has to check its type.
QCoro::Task<QJsonValue> Api::todoGet() {
    ApiRequestOptions options;
    options.offThread = true;
    options.maxReplyBytes = kDocumentReplyLimit;
    return request(u"GET"_s, u"/api/todo"_s, std::move(options));
}

// Fetches a document as text instead of a parsed value. The request writes into a shared buffer,
// which is read only after the request has finished.
QCoro::Task<QByteArray> Api::documentText(QString path) {
    ApiRequestOptions options;
    options.offThread = true;
    options.maxReplyBytes = kDocumentReplyLimit;
    // Shared between this coroutine and the request options, which are moved away below. Keeping a
    // pointer here is what lets the text be reached afterwards.
    auto text = std::make_shared<QByteArray>();
    options.replyText = text;
    auto pending = request(u"GET"_s, std::move(path), std::move(options));
    // The awaited value is dropped because the text is what counts. A failed request throws here,
    // so a partly filled buffer is never returned.
    co_await std::move(pending);
    co_return std::move(*text);
}

QCoro::Task<QByteArray> Api::todoGetText() { return documentText(u"/api/todo"_s); }

QCoro::Task<QJsonObject> Api::todoSave(OrderedJson document) {
    // A reply that is not a JSON object comes back as an empty one, so an empty result alone does
    // not tell the two cases apart.
    return apiObjectOf(request(u"POST"_s, u"/api/todo"_s, apiStoresSave(u"todo"_s, std::move(document))));
}

QCoro::Task<QJsonValue> Api::ledgerGet() {
    ApiRequestOptions options;
    options.offThread = true;
    options.maxReplyBytes = kDocumentReplyLimit;
    return request(u"GET"_s, u"/api/ledger"_s, std::move(options));
}

QCoro::Task<QByteArray> Api::ledgerGetText() { return documentText(u"/api/ledger"_s); }

QCoro::Task<QJsonObject> Api::ledgerSave(OrderedJson document) {
    return apiObjectOf(request(u"POST"_s, u"/api/ledger"_s, apiStoresSave(u"ledger"_s, std::move(document))));
}

QCoro::Task<QJsonValue> Api::calendarGet() {
    ApiRequestOptions options;
    options.offThread = true;
    options.maxReplyBytes = kDocumentReplyLimit;
    return request(u"GET"_s, u"/api/calendar"_s, std::move(options));
}

QCoro::Task<QJsonObject> Api::calendarSave(OrderedJson document) {
    return apiObjectOf(request(u"POST"_s, u"/api/calendar"_s, apiStoresSave(u"calendar"_s, std::move(document))));
}

QCoro::Task<QJsonObject> Api::mbtiGet() { return get(u"/api/mbti"_s); }

QCoro::Task<QJsonObject> Api::mbtiSave(OrderedJson::Array history) {
    // Sends the history array under one key through the plain post, without the worker and reply
    // limit options that apiStoresSave sets.
    return post(u"/api/mbti"_s,
                            OrderedJson::object({{"history", OrderedJson(std::move(history))}}));
}

QCoro::Task<QJsonObject> Api::keiGet() { return get(u"/api/kei"_s); }

QCoro::Task<QJsonObject> Api::keiSave(OrderedJson::Array history) {
    return post(u"/api/kei"_s,
                            OrderedJson::object({{"history", OrderedJson(std::move(history))}}));
}

QCoro::Task<QJsonObject> Api::cookData() { return get(u"/api/cook"_s); }

QCoro::Task<QList<Recipe>> Api::cookSquare() {
    return _listOf<Recipe>(get(u"/api/cook/square"_s), u"recipes"_s);
}

QCoro::Task<Recipe> Api::saveRecipe(Recipe recipe) {
    // The result is built from the reply and not from the argument, so callers should carry on
    // with the returned recipe.
    return _recipeOf(post(u"/api/cook/recipe"_s, OrderedJson::object({{"recipe", recipe.toJson()}})));
}

QCoro::Task<QJsonObject> Api::deleteRecipe(QString id) {
    // The id sits in the body and never becomes a path segment, so it needs no apiIsPathId check.
    return post(u"/api/cook/recipe/delete"_s, OrderedJson::object({{"id", id}}));
}

QCoro::Task<QString> Api::uploadCookImage(QString img) {
    // The image goes up as a string inside the JSON body. The returned address is null if the
    // reply has none.
    return _urlOf(post(u"/api/cook/img"_s, OrderedJson::object({{"img", img}})));
}

// Uploads the complete list and returns the one in the reply, which need not equal what was passed
// in.
QCoro::Task<QList<ShoppingItem>> Api::saveShopping(QList<ShoppingItem> items) {
    return _listOf<ShoppingItem>(post(u"/api/cook/shopping"_s, OrderedJson::object({{"shopping", _storeJsonList(items)}})),
                                 u"shopping"_s);
}

// Works like saveShopping: the whole list goes up, and the caller gets the server's list back.
QCoro::Task<QList<FridgeItem>> Api::saveFridge(QList<FridgeItem> items) {
    return _listOf<FridgeItem>(post(u"/api/cook/fridge"_s, OrderedJson::object({{"fridge", _storeJsonList(items)}})),
                               u"fridge"_s);
}
