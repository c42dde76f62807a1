#pragma once
// The catalogue of every collectible card face: filled once per process from
// the cached index, else the shipped one, then refreshed in the background
// from the object storage. Holds no user state; the app state picks from it.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

// One face of the index. Immutable once built.
struct CardFace {
    QString id;
    QString name;  // the display name of the face's category
    QString file;  // "assets/..." is an app asset, anything else lies under the storage's card folder
    int w = 750;
    int h = 1000;

    // Storage base + "/card/" + file, each path segment percent-encoded.
    QString url() const;
    bool isAsset() const;
    QString asset() const;
    // The number printed on the face: the id's last segment when all digits, else "特别".
    QString label() const;

    // Null when the id or the file is empty after trimming; throws
    // CardIndexError when "w" or "h" is neither a number nor null.
    static std::optional<CardFace> fromJson(const QJsonObject& j, const QString& categoryName);

    bool operator==(const CardFace&) const = default;
};

struct CardCategory {
    QString name;
    QList<CardFace> cards;  // never empty
};

class CardIndexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CardCatalog {
public:
    CardCatalog() = delete;

    // Completes at once when loaded; otherwise every caller shares the one first load.
    static QCoro::Task<> ensureLoaded();
    static bool isLoaded();

    // A random face, preferring ids outside `owned` and never `exclude`
    // unless nothing else exists. Null for an empty catalogue.
    static std::optional<CardFace> pick(const QSet<QString>& owned, const std::optional<QString>& exclude = std::nullopt);
    // The first face with this id; null for an empty id or an unknown one.
    static std::optional<CardFace> byId(const QString& id);

    // Snapshots: a refresh replaces both lists wholesale.
    static QList<CardFace> all();
    static QList<CardCategory> categories();

    // Called after every parse that replaced the catalogue.
    static std::function<void()>& onChanged();

    // The shared object-storage origin (services/object_storage.h).
    static QString storageBase();
    static void setStorageBase(const QString& base);
    // Total limit of the remote index fetch (6 s).
    static std::chrono::milliseconds& remoteTimeout();

    // Parses one index text and installs it when valid; false leaves the catalogue as it was.
    static bool _applyRaw(const QString& text);
    static QCoro::Task<> _load();
    static QCoro::Task<> _refreshRemote();

    // Tests: forget everything, as in a fresh process.
    static void resetForTests();
    // Tests: how many times a load read its sources.
    static int loadCountForTests();
};
