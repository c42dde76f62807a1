// Accounts and profile.
#include "services/api.h"
#include "services/api_detail.h"

using namespace Qt::StringLiterals;


// Turns sign-in, registration, profile and QR requests into JSON bodies and hands them to the
// shared verbs, whose tasks give the reply object or throw ApiException when awaited. Calls that
// pass false for auth go out without a token header; the others send the stored token, except
// logout, which brings its own. No token found in a reply is stored here.
QCoro::Task<QJsonObject> Api::login(QString account, QString password) {
    return post(u"/api/auth/login"_s,
                            OrderedJson::object({{"account", account}, {"password", password}}), false);
}

QCoro::Task<QJsonObject> Api::registerAccount(RegisterArgs args) {
    OrderedJson body = OrderedJson::object();
    // An empty phone or email is left out of the body, while name and password are sent even when
    // empty.
    if (!args.phone.isEmpty()) body.set("phone", args.phone);
    if (!args.email.isEmpty()) body.set("email", args.email);
    body.set("name", args.name);
    body.set("password", args.password);
    return post(u"/api/auth/register"_s, std::move(body), false);
}

QCoro::Task<QJsonObject> Api::me() { return get(u"/api/auth/me"_s); }

QCoro::Task<QJsonObject> Api::logoutWithToken(QString token) {
    // Sent after the app state has already forgotten the token.
    ApiRequestOptions options;
    options.timeout = kLogoutTimeout;
    // headers() takes this in place of the stored token even when it is empty, and then adds no
    // token header.
    options.tokenOverride = std::move(token);
    return apiObjectOf(request(u"POST"_s, u"/api/auth/logout"_s, std::move(options)));
}

QCoro::Task<QJsonObject> Api::deleteAccount(QString password) {
    return post(u"/api/auth/delete"_s, OrderedJson::object({{"password", password}}));
}

QCoro::Task<QJsonObject> Api::saveProfile(std::optional<int> day, std::optional<int> month, QString name) {
    OrderedJson body = OrderedJson::object({{"name", name}});
    // A birthday needs both halves: day 5 without a month sends the name alone.
    if (month && day) body.set("bday", OrderedJson::object({{"month", *month}, {"day", *day}}));
    return post(u"/api/auth/profile"_s, std::move(body));
}

QCoro::Task<QJsonObject> Api::uploadAvatar(QString img) {
    return post(u"/api/auth/avatar"_s, OrderedJson::object({{"img", img}}));
}

QCoro::Task<QJsonObject> Api::qrCreate() {
    return post(u"/api/auth/qr/create"_s, OrderedJson::object(), false);
}

QCoro::Task<QJsonObject> Api::qrPoll(QString id) {
    return post(u"/api/auth/qr/poll"_s, OrderedJson::object({{"id", id}}), false);
}
