#pragma once
// Records the back end sends and more than one feature reads. fromJson is
// lenient: a missing or ill-typed field never fails, it takes its default.
// The recipe family also writes itself back (toJson, keys in a fixed order).

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "toolkit/ordered_json.h"

// The text form of a decoded JSON value: a string as it is, an integer in
// decimal, a fraction in its shortest form, true, false, null, a list as
// "[a, 3, null]" and an object as "{k: v}". Qt reads 5.0 as the integer 5.
QString jsonTextForm(const QJsonValue& v);

struct PostComment {
    QString id;
    QString nick;
    std::optional<QString> av;
    QString text;
    std::optional<QString> replyTo;
    std::optional<QString> voice;
    int voiceDur = 0;
    QStringList imgs;
    bool mine = false;
    bool bot = false;
    qint64 ts = 0;

    static PostComment fromJson(const QJsonObject& j);
    bool operator==(const PostComment&) const = default;
};

struct Post {
    QString id;
    bool anon = false;
    QString nick;
    std::optional<QString> av;
    bool mine = false;
    QString text;
    int likes = 0;
    int hugs = 0;
    std::optional<QString> voice;
    int voiceDur = 0;
    QStringList imgs;
    bool liked = false;
    bool hugged = false;
    int nComments = 0;
    QList<PostComment> comments;
    qint64 ts = 0;

    static Post fromJson(const QJsonObject& j);

    struct Changes {
        std::optional<QList<PostComment>> comments;
        std::optional<bool> liked;
        std::optional<int> likes;
        std::optional<int> nComments;
    };
    Post copyWith(const Changes& changes) const;
    bool operator==(const Post&) const = default;
};

struct InboxItem {
    QString id;
    QString postId;
    QString type;  // "like", or a reply or comment kind
    QString nick;
    bool anon = false;
    QString text;
    QString postText;
    qint64 ts = 0;
    bool unread = false;

    static InboxItem fromJson(const QJsonObject& j);
    bool operator==(const InboxItem&) const = default;
};

struct User {
    QString name{};
    // The account's stable id where the back end gives one; the name can change.
    QString id{};
    std::optional<QString> av{};
    std::optional<int> month{};
    std::optional<int> day{};
    bool profileDone = true;

    // Anything but a JSON object (null included) gives no user.
    static std::optional<User> fromJson(const QJsonValue& v);
    // The stored form: {"name", "av", "bday": {"month", "day"} or null, "profileDone"}, then "id" when known.
    OrderedJson toJson() const;
    bool operator==(const User&) const = default;
};

struct BoardEntry {
    int rank = 0;
    QString name;
    std::optional<QString> av;
    int score = 0;
    qint64 ts = 0;
    bool you = false;

    static BoardEntry fromJson(const QJsonObject& j);
    bool operator==(const BoardEntry&) const = default;
};

struct CookIngredient {
    QString name;
    QString amount;
    QString group = QStringLiteral("main");

    static CookIngredient fromJson(const QJsonObject& j);
    OrderedJson toJson() const;
    bool operator==(const CookIngredient&) const = default;
};

struct CookStep {
    QString text;
    QString img;
    int timer = 0;  // minutes; 0 for none

    static CookStep fromJson(const QJsonObject& j);
    OrderedJson toJson() const;
    bool operator==(const CookStep&) const = default;
};

struct CookDiary {
    QString id;
    QString date;
    QString tweaks;
    int rating = 0;
    QString result;
    qint64 ts = 0;

    static CookDiary fromJson(const QJsonObject& j);
    OrderedJson toJson() const;
    bool operator==(const CookDiary&) const = default;
};

struct Recipe {
    QString id;
    QString name;
    QString emoji = QStringLiteral("🍳");
    QStringList tags;
    QString cuisine;
    QString dishType;
    QString cover;
    int prepMin = 0;
    int cookMin = 0;
    int calories = 0;
    QString source;
    int servings = 0;
    QList<CookIngredient> ingredients;
    QList<CookStep> steps;
    QString note;
    QList<CookDiary> diary;
    QString visibility = QStringLiteral("private");
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    std::optional<QString> owner;
    std::optional<QString> ownerAv;
    QString fromOwner;
    bool mine = false;

    static Recipe fromJson(const QJsonObject& j);
    // Leaves out what the back end owns: updatedAt, owner, ownerAv, mine.
    OrderedJson toJson() const;
    bool operator==(const Recipe&) const = default;
};

struct FridgeItem {
    QString id;
    QString name;
    QString qty = QStringLiteral("1");
    QString unit = QStringLiteral("个");
    QString buyDate;
    QString expDate;

    static FridgeItem fromJson(const QJsonObject& j);
    OrderedJson toJson() const;
    bool operator==(const FridgeItem&) const = default;
};

struct ShoppingItem {
    QString id;
    QString text;
    bool done = false;

    static ShoppingItem fromJson(const QJsonObject& j);
    OrderedJson toJson() const;
    bool operator==(const ShoppingItem&) const = default;
};

// Reads the object elements of a JSON list with T::fromJson, skipping the
// rest; anything but a list gives an empty list.
template <typename T>
QList<T> listOf(const QJsonValue& v) {
    QList<T> out;
    if (!v.isArray()) return out;
    for (const auto& item : v.toArray())
        if (item.isObject()) out.append(T::fromJson(item.toObject()));
    return out;
}
