#pragma once
// The one access point to the preferences store: one SQLite database in the
// app's config folder with one key → value table. Reads come from an
// in-memory copy; every write updates that copy at once and is then written
// by one writer thread, in order, each in its own transaction. The returned
// task completes when the write is on disk.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Prefs {
public:
    // Opens the store. An empty path means "<config folder>/tovra.db". The
    // INI file of earlier versions ("tovra.ini" beside the database) is
    // imported once and kept, renamed "tovra.ini.imported". A database that
    // cannot be opened is moved aside and the store starts clean; a single
    // unreadable value is dropped alone.
    static QCoro::Task<> init(const QString& path = {});
    static bool isReady();
    static QString filePath();
    // Path of the database moved aside at the last init, empty when none.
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
    // True when the key holds a list of strings (getString answers nullopt for it).
    static bool holdsList(const QString& key);
    static QStringList keys();

    // Removes the keys that belong to a signed-in account. shouldStop is
    // asked before every key so a newer sign-in can cut an old clean-up short.
    static QCoro::Task<> clearAccountData(std::function<bool()> shouldStop = {});
    static const QStringList& accountKeys();
    static const QStringList& accountPrefixes();

    // Completes when every write started so far is on disk.
    static QCoro::Task<> flushWrites();
    // Blocks until every write started so far is on disk, then closes the
    // database. For the last moments of the process; the store is gone after.
    static void close();

    // Tests: finish the pending writes and forget the open store.
    static void resetForTests();
    // Tests and benchmarks: every write waits this long on the writer thread first.
    static void setWriteDelayForTests(int ms);
};
