/*
 * Drives the memory, haptic, refresh-rate and theme services through their public state, with the
 * tests playing the host's part where one is needed. Much of that state is shared by the whole
 * process, so the tests clear it first or compare with a starting value, and take down their own
 * trim handlers and theme applier afterwards. The host channels are used in both directions: one
 * test invokes the memory channel, another installs a handler on the timer channel and chooses its
 * answer. Theme rebuilds are queued, so posted events must be delivered before a new one can be
 * counted.
 */
#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <gtest/gtest.h>

#include "app/memory_guard.h"
#include "toolkit/memory_trim.h"
#include "app/tovra_app.h"
#include "support/app_fixture.h"
#include "services/haptics.h"
#include "services/refresh_rate.h"
#include "toolkit/host_channel.h"
#include "toolkit/image_cache.h"

TEST(MemoryGuard, TrimClearsEveryImageMemoryAndPauseOnlyTheCache) {
    MemoryGuard guard;
    auto& cache = ImageCache::instance();
    // An image left pinned by an earlier test would survive the hidden step and spoil the exact
    // counts below.
    cache.clearLiveImages();
    QImage img(10, 10, QImage::Format_ARGB32);
    cache.insert(QStringLiteral("a"), img);
    cache.insert(QStringLiteral("live"), img);
    cache.pin(QStringLiteral("live"));
    int storeCleared = 0, blendCleared = 0;
    MemoryTrim::addHandler(QStringLiteral("store"), [&] { ++storeCleared; });
    MemoryTrim::addHandler(QStringLiteral("blend"), [&] { ++blendCleared; });

    // Hiding drops "a" but keeps the pinned "live", so two entries become one, and the named
    // handlers do not run.
    guard.onLifecycle(Qt::ApplicationHidden);
    EXPECT_EQ(cache.count(), 1);  // the live image stays
    EXPECT_EQ(storeCleared, 0);

    cache.insert(QStringLiteral("b"), img);
    EXPECT_TRUE(HostChannels::invoke(kMemoryChannel, QStringLiteral("other")).has_value());
    EXPECT_EQ(cache.count(), 2);  // unknown method ignored
    // Unlike hiding, a trim takes the pinned image too: the count goes from 2 to 0 and each
    // handler runs once.
    const auto answer = HostChannels::invoke(kMemoryChannel, QStringLiteral("trim"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->isValid());  // answers null
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(storeCleared, 1);
    EXPECT_EQ(blendCleared, 1);
    // Both handlers refer to this function's counters, so they must be gone before it returns.
    MemoryTrim::removeHandler(QStringLiteral("store"));
    MemoryTrim::removeHandler(QStringLiteral("blend"));
}

TEST(ImageCache, BoundedByCountAndBytes) {
    ImageCache c;
    c.setLimits(3, 1 << 20);
    QImage small(8, 8, QImage::Format_ARGB32);
    // Four 8x8 images at 4 bytes a pixel take 1024 bytes in all, so only the limit of three
    // entries can force one out.
    for (int i = 0; i < 4; ++i) c.insert(QString::number(i), small);
    EXPECT_EQ(c.count(), 3);
    EXPECT_TRUE(c.find(QStringLiteral("0")).isNull());  // oldest went first
    QImage big(400, 400, QImage::Format_ARGB32);  // 640 000 bytes
    c.insert(QStringLiteral("big1"), big);
    // Two big images need 1 280 000 bytes against a limit of 1 048 576, so the older one has to
    // give way to the newer.
    c.insert(QStringLiteral("big2"), big);
    EXPECT_LE(c.bytes(), 1 << 20);
    EXPECT_FALSE(c.find(QStringLiteral("big2")).isNull());
}

TEST(Platform, HapticsAndRefreshRate) {
    Haptics::resetForTests();
    std::vector<QString> fallbacks;
    Haptics::setFallbackForTests([&](const QString& impact) { fallbacks.push_back(impact); });
    // Under the test runner nothing happens at all.
    QCoro::waitFor(Haptics::done());
    EXPECT_TRUE(fallbacks.empty());

    Haptics::setIgnoreTestFlagForTests(true);
    Haptics::setFallbackForTests([&](const QString& impact) { fallbacks.push_back(impact); });
    int asked = 0;
    HostChannels::setHandler(kTimerChannel, [&](const QString& m, const QVariant& a) {
        ++asked;
        EXPECT_EQ(m, QStringLiteral("vibrate"));
        EXPECT_EQ(a.toMap().value(QStringLiteral("kind")).toString(), QStringLiteral("done"));
        // A false answer still leads to the "medium" fallback, once per call.
        return QVariant(false);
    });
    QCoro::waitFor(Haptics::done());
    QCoro::waitFor(Haptics::done());
    EXPECT_EQ(asked, 2);  // a false answer asks again next time
    EXPECT_EQ(fallbacks, (std::vector<QString>{"medium", "medium"}));

    // With the handler taken away the channel counts as missing, and "light" is still played on
    // both calls.
    HostChannels::setHandler(kTimerChannel, {});
    fallbacks.clear();
    QCoro::waitFor(Haptics::breath());
    EXPECT_TRUE(Haptics::channelMissing());
    QCoro::waitFor(Haptics::breath());
    EXPECT_EQ(fallbacks, (std::vector<QString>{"light", "light"}));
    Haptics::resetForTests();

    // Other holders may already exist, so the count is compared with this base: two acquires and
    // one release leave base + 1.
    const int base = RefreshRate::holders();
    RefreshRate::acquire();
    RefreshRate::acquire();
    RefreshRate::release();
    EXPECT_EQ(RefreshRate::holders(), base + 1);
    EXPECT_TRUE(RefreshRate::highRequested());
    while (RefreshRate::holders() > 0) RefreshRate::release();
    // One release too many must leave the count at 0, not take it to -1.
    RefreshRate::release();
    EXPECT_EQ(RefreshRate::holders(), 0);
    EXPECT_FALSE(RefreshRate::highRequested());
    EXPECT_FALSE(QCoro::waitFor(copyImageToClipboard("png")));
}

class TovraAppTest : public tovra::test::AppFixture {};

TEST_F(TovraAppTest, TextScaleClampAndThemeRebuilds) {
    EXPECT_DOUBLE_EQ(TovraApp::clampTextScale(0.5), 0.9);
    EXPECT_DOUBLE_EQ(TovraApp::clampTextScale(1.0), 1.0);
    EXPECT_DOUBLE_EQ(TovraApp::clampTextScale(2.0), 1.15);

    int applied = 0;
    bool lastDark = false;
    TovraApp::setThemeApplier([&](bool dark) {
        ++applied;
        lastDark = dark;
    });
    TovraApp root;
    root.resize(390, 844);
    const int start = root.themeRebuilds();
    AppState::instance().notify();  // unrelated change: no rebuild
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(root.themeRebuilds(), start);
    AppState::instance().setThemeMode(ThemeModeSetting::Dark);
    EXPECT_EQ(root.themeRebuilds(), start) << "never inside the notice";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(root.themeRebuilds(), start + 1);
    QCoro::waitFor(AppState::instance().setReduceMotion(true));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(root.themeRebuilds(), start + 2);
    // Notices within one turn: one rebuild, with the last look asked for.
    const int applies = applied;
    // Three changes share one queued rebuild, so the count goes from start + 2 to start + 3, and
    // the applier sees only the final Light.
    AppState::instance().setThemeMode(ThemeModeSetting::Light);
    AppState::instance().setThemeMode(ThemeModeSetting::Dark);
    AppState::instance().setThemeMode(ThemeModeSetting::Light);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(root.themeRebuilds(), start + 3);
    EXPECT_EQ(applied, applies + 1);
    EXPECT_FALSE(lastDark);
    AppState::instance().setThemeMode(ThemeModeSetting::System);
    QCoro::waitFor(AppState::instance().setReduceMotion(false));
    // The queued work is delivered while the applier is still set; the applier is then removed
    // because it refers to locals of this test.
    QCoreApplication::sendPostedEvents();
    TovraApp::setThemeApplier({});
    EXPECT_GE(applied, 3);
}
