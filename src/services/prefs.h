#pragma once
// The one access point to the preferences store: one INI file in the app's
// config folder. Reads come from memory; every write is flushed to disk
// before its task completes.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QSettings;

class Prefs {
public:
    // Opens the store. An empty path means "<config folder>/tovra.ini".
    // A corrupt or unreadable file is moved aside and the store starts clean.
    static QCoro::Task<> init(const QString& path = {});
    static bool isReady();
    static QString filePath();
    // Path of the file moved aside at the last init, empty when none.
    static QString quarantinedPath();

    static std::optional<QString> getString(const QString& key);
    static QCoro::Task<> setString(const QString& key, std::optional<QString> value);
    static qint64 getInt(const QString& key, qint64 fallback = 0);
    static QCoro::Task<bool> setInt(const QString& key, qint64 value);
    static bool getBool(const QString& key, bool fallback = false);
    static QCoro::Task<bool> setBool(const QString& key, bool value);
    static QStringList getStringList(const QString& key);
    static QCoro::Task<bool> setStringList(const QString& key, const QStringList& value);
    static QCoro::Task<> remove(const QString& key);
    static bool contains(const QString& key);
    static QStringList keys();

    // Removes the keys that belong to a signed-in account. shouldStop is
    // asked before every key so a newer sign-in can cut an old clean-up short.
    static QCoro::Task<> clearAccountData(std::function<bool()> shouldStop = {});
    static const QStringList& accountKeys();
    static const QStringList& accountPrefixes();

    // Tests: forget the open store.
    static void resetForTests();

private:
    static bool flush();
};
