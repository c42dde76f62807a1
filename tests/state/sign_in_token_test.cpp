// Where the sign-in token may and may not end up.
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "services/prefs.h"
#include "support/app_state_fixture.h"

using tovra::test::waitTask;

namespace {

// A machine without a reachable keychain: nothing can be stored there.
class NoKeychain : public CredentialStore {
public:
    // Reading finds nothing and writing reports failure, so the caller is told that the token was
    // not kept.
    QCoro::Task<std::optional<QString>> read() override { co_return std::nullopt; }
    QCoro::Task<bool> write(std::optional<QString>) override { co_return false; }
};

// The base fixture's SetUp installs a credential store in memory. A test that wants another one
// sets it first and then resets the app state, as both tests here do.
class SignInTokenTest : public tovra::test::AppStateFixture {
protected:
    // Every file under the app's folders and the preferences' folder that holds the bytes.
    QStringList filesHolding(const QByteArray& needle) const {
        // The temporary folder holds the preferences file, and the standard locations cover
        // configuration, data and caches. Some of these roots can lie inside others, so a file may
        // be listed twice; the test only compares with an empty list.
        QStringList roots = {m_dir.path()};
        for (auto loc : {QStandardPaths::AppConfigLocation, QStandardPaths::AppDataLocation, QStandardPaths::CacheLocation,
                         QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation})
            roots.append(QStandardPaths::writableLocation(loc));
        QStringList out;
        for (const QString& root : roots) {
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle)) out.append(f.fileName());
            }
        }
        return out;
    }
    QStringList keysHolding(const QString& needle) const {
        QStringList out;
        for (const QString& k : Prefs::keys()) {
            // A key without a string value is read as a list and joined by line breaks, so one
            // search covers both kinds.
            const QString v = Prefs::getString(k).value_or(Prefs::getStringList(k).join(QLatin1Char('\n')));
            if (v.contains(needle)) out.append(k);
        }
        return out;
    }
};

}  // namespace

// Runs the same sign-in with a working store and with one that refuses every write, since the
// second is where a fallback to a plain file would show.
TEST_F(SignInTokenTest, NoPreferenceEverHoldsTheToken) {
    for (bool keychain : {true, false}) {
        SCOPED_TRACE(keychain ? "with a keychain" : "without a keychain");
        if (keychain) CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        else CredentialStore::setInstance(std::make_unique<NoKeychain>());
        app().resetForTests();
        // The number is 1 in the first round and 0 in the second, so a trace of one round's token
        // cannot be taken for the other's.
        const QString token = QStringLiteral("secret-token-%1").arg(keychain);
        waitTask(app().applyQrLogin(token, QJsonObject{{QStringLiteral("name"), QStringLiteral("alice")}}));
        ASSERT_TRUE(app().signedIn());
        // Preference writes are queued; looking before they end could miss a token still on its
        // way to the file.
        waitTask(Prefs::flushWrites());
        EXPECT_EQ(keysHolding(token), QStringList());
        EXPECT_FALSE(Prefs::contains(QStringLiteral("vorel_auth_token")));
        if (!keychain) EXPECT_EQ(filesHolding(token.toUtf8()), QStringList());
        waitTask(app().logout());
    }
}

// Without a keychain a token of an earlier version stays where it was, and
// the next start is still signed in.
TEST_F(SignInTokenTest, LegacyTokenSurvivesWithoutAKeychain) {
    CredentialStore::setInstance(std::make_unique<NoKeychain>());
    waitTask(Prefs::setString(QStringLiteral("vorel_auth_token"), QStringLiteral("old-token")));
    waitTask(Prefs::setString(QStringLiteral("vorel_auth_user"), QStringLiteral(R"({"name":"alice","profileDone":true})")));
    // The server neither confirms nor rejects the token, so being signed in has to rest on what is
    // stored locally.
    server.route("GET", "/plenkapi/api/auth/me", {.status = 503, .body = "{}"});
    // The first start shows that the token is not removed when the keychain refuses it, the second
    // that it can still be used after the store was closed and opened again.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        app().resetForTests();
        waitTask(app().init());
        ASSERT_TRUE(app().user());
        EXPECT_EQ(app().user()->name, QStringLiteral("alice"));
        EXPECT_EQ(Api::token(), QStringLiteral("old-token"));
        // Lets a removal queued during the start take effect, so that it would be seen by the next
        // line.
        waitTask(Prefs::flushWrites());
        EXPECT_EQ(Prefs::getString(QStringLiteral("vorel_auth_token")), QStringLiteral("old-token"));
        // next start: a fresh process over the same store
        Prefs::resetForTests();
        waitTask(Prefs::init(prefsPath()));
    }
}
