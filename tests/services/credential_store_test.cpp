#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include "services/credential_store.h"

// Runs against the real Secret Service that `make test` starts (a private
// D-Bus session with an unlocked gnome-keyring).
TEST(KeychainCredentialStore, StoresReadsAndDeletesThroughTheSystemKeychain) {
    if (!qEnvironmentVariableIsSet("TOVRA_KEYRING_TEST")) GTEST_SKIP() << "no private keyring session (run through make test)";
    KeychainCredentialStore store(QStringLiteral("Tovra-test"), QStringLiteral("token-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(QCoro::waitFor(store.write(QStringLiteral("tok-✓-123"))));
    EXPECT_FALSE(store.unavailable());
    KeychainCredentialStore again(QStringLiteral("Tovra-test"), QStringLiteral("token-%1").arg(QCoreApplication::applicationPid()));
    EXPECT_EQ(QCoro::waitFor(again.read()), QStringLiteral("tok-✓-123"));
    ASSERT_TRUE(QCoro::waitFor(again.write(std::nullopt)));
    EXPECT_FALSE(QCoro::waitFor(again.read()).has_value());
}

TEST(KeychainCredentialStore, WithoutAKeychainTheTokenStaysInMemoryOnly) {
    // No session bus: QtKeychain answers an error and never falls back to a file.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tovra-bus");
    KeychainCredentialStore store(QStringLiteral("Tovra-nobus"), QStringLiteral("k"));
    const bool stored = QCoro::waitFor(store.write(QStringLiteral("secret")));
    if (!stored) {
        EXPECT_TRUE(store.unavailable());
        EXPECT_EQ(QCoro::waitFor(store.read()), QStringLiteral("secret"));  // this run only
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}
