/*
 * Checks how a place is found: the device's current position first, then its last known one, then
 * a lookup by network address, with a city name fetched for device coordinates. FakePositions
 * plays the device and a local server plays both lookups, telling them apart by whether the
 * request carries a latitude. Most cases call locate(), which runs LocationService::current() to
 * its end, and recognise the source by the coordinates that come back. The provider, the geocoder
 * host and the time limits are process-wide, so the fixture sets them before each test and
 * restores them after it. Provider calls left suspended must be released before the provider is
 * destroyed.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrlQuery>
#include <utility>
#include <gtest/gtest.h>

#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"
#include "utilities/async_gate.h"
#include "utilities/location_service.h"
#include "utilities/position_provider.h"

using namespace std::chrono_literals;
using tovra::test::HttpReply;
using tovra::test::TestServer;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// A device whose answers are plain fields, so a test can change them between two lookups. The two
// hang flags suspend a call on a gate, and the counters show which steps were really asked for.
class FakePositions : public PositionProvider {
public:
    // A prompt nobody answers, a fix that never comes: it waits until the
    // test ends and lets it go, so no call is left suspended at exit.
    QCoro::Task<> neverEnding() {
        // The gate is shared between the list and this coroutine's own frame, so it stays alive
        // when letHangingCallsEnd empties the list before opening it.
        auto gate = std::make_shared<AsyncGate>();
        hanging.append(gate);
        co_await AsyncGate::wait(gate);
    }
    void letHangingCallsEnd() {
        // What a released call goes on to ask answers at once.
        promptHangs = currentHangs = false;
        // A released call may go on and hang again, so this takes several rounds, at most ten so
        // that it cannot loop for good. Each round moves the list out first: a call that resumes
        // inside open() may append a new gate, which would otherwise change the list being walked.
        // Processing events lets the resumed calls continue.
        for (int round = 0; round < 10 && !hanging.isEmpty(); ++round) {
            for (const auto& gate : std::exchange(hanging, {})) gate->open();
            QCoreApplication::processEvents();
        }
    }
    // One gate for each suspended call. A test can wait for this to fill up to know that a call
    // has really reached the point where it hangs.
    QList<std::shared_ptr<AsyncGate>> hanging;
    LocationPermission state = LocationPermission::whileInUse;
    // The answer to a prompt, kept apart from state: granting a request does not change what the
    // next check reports.
    LocationPermission granted = LocationPermission::denied;
    bool promptHangs = false;
    bool checkThrows = false;
    bool currentHangs = false;
    std::optional<GeoPosition> current;
    std::optional<GeoPosition> last;
    int requests = 0;
    int currentAsks = 0;

    QCoro::Task<LocationPermission> checkPermission() override {
        // Thrown inside a coroutine, so the error reaches the caller when it awaits the task.
        if (checkThrows) throw std::runtime_error("no service");
        if (promptHangs) co_await neverEnding();
        co_return state;
    }
    QCoro::Task<LocationPermission> requestPermission() override {
        ++requests;
        co_return granted;
    }
    QCoro::Task<std::optional<GeoPosition>> currentPosition(std::chrono::milliseconds) override {
        // Counted before the call can hang, so an unanswered request counts too.
        ++currentAsks;
        // The time limit passed in is ignored, so a hanging request can be cut short only by the
        // limits of LocationService itself.
        if (currentHangs) co_await neverEnding();
        co_return current;
    }
    QCoro::Task<std::optional<GeoPosition>> lastKnownPosition() override { co_return last; }
};

// Installs the fake provider and one server for both lookups. The limits start at values far
// longer than a local reply needs; a test about time lowers the ones it is about.
class LocationServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto p = std::make_unique<FakePositions>();
        // The plain pointer is taken before ownership moves to PositionProvider. It stays valid
        // until TearDown installs nullptr.
        fake = p.get();
        PositionProvider::setInstance(std::move(p));
        GeoLookup::setHost(geo.url());
        LocationService::deviceLimit() = 20s;
        LocationService::positionLimit() = 10s;
        LocationService::ipLimit() = 8s;
        GeoLookup::requestLimit() = 6s;
        // Coordinates get a name; no coordinates means "place me by my address".
        geo.setHandler([this](const tovra::test::HttpRequest& r) -> HttpReply {
            // The replies are read when a request arrives, not when the handler is set, so a test
            // may replace coordsReply or ipReply between two lookups.
            const QUrlQuery q(QString::fromUtf8(r.query()));
            if (q.hasQueryItem("latitude")) return coordsReply;
            return ipReply;
        });
    }
    void TearDown() override {
        // The suspended calls run inside the fake provider, so they must end before
        // setInstance(nullptr) gives it up. The limits are restored as well, since they would
        // otherwise carry over into later tests.
        fake->letHangingCallsEnd();
        LocationService::resetForTests();
        PositionProvider::setInstance(nullptr);
        GeoLookup::setHost({});
        LocationService::deviceLimit() = 20s;
        LocationService::positionLimit() = 10s;
        LocationService::ipLimit() = 8s;
        GeoLookup::requestLimit() = 6s;
    }
    std::optional<GeoLocation> locate() { return waitTask(LocationService::current()); }

    TestServer geo;
    FakePositions* fake = nullptr;
    // Holds both a city and a locality; the city wins, so a device position is named 深圳.
    HttpReply coordsReply{.body = R"({"latitude":22.54,"longitude":114.05,"city":"深圳市","locality":"南山区"})"};
    // Its latitude of 39.9 is used by no device position in these tests, so that number in an
    // answer means the address lookup was used.
    HttpReply ipReply{.body = R"({"latitude":39.9,"longitude":116.4,"city":"北京市"})"};
};

}  // namespace

TEST(GeoLookupTest, NormalizeCity) {
    // At most one suffix goes, so 北京市市 becomes 北京市. Names that would shrink to one character or to
    // nothing stay whole, as 和县 and 地区 do. 区 alone is kept, so 南山区 is unchanged, unlike in
    // CitySearch::stripAdminSuffix. Surrounding blanks go, and a blank name becomes empty.
    const std::pair<const char*, const char*> cases[] = {
        {"北京市", "北京"},       {"香港特别行政区", "香港"}, {"延边朝鲜族自治州", "延边朝鲜族"},
        {"阿里地区", "阿里"},     {"和县", "和县"},           {"  上海  ", "上海"},
        {"市", "市"},             {"沙市", "沙市"},           {"北京市市", "北京市"},
        {"南山区", "南山区"},     {"", ""},                   {"   ", ""},
        {"长沙县", "长沙"},       {"地区", "地区"},           {"大兴安岭地区", "大兴安岭"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(GeoLookup::normalizeCity(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST_F(LocationServiceTest, DevicePositionIsNamedByItsCoordinates) {
    fake->current = GeoPosition{22.54, 114.05};
    const auto loc = locate();
    ASSERT_TRUE(loc);
    EXPECT_DOUBLE_EQ(loc->lat, 22.54);
    EXPECT_DOUBLE_EQ(loc->lon, 114.05);
    EXPECT_EQ(loc->city, QStringLiteral("深圳"));
    ASSERT_EQ(geo.requestCount(), 1);  // no address lookup after a device fix
    const QUrlQuery q(QString::fromUtf8(geo.lastRequest().query()));
    EXPECT_EQ(geo.lastRequest().path(), "/data/reverse-geocode-client");
    EXPECT_EQ(q.queryItemValue("latitude"), QStringLiteral("22.54"));
    EXPECT_EQ(q.queryItemValue("longitude"), QStringLiteral("114.05"));
    EXPECT_EQ(q.queryItemValue("localityLanguage"), QStringLiteral("zh"));
}

TEST_F(LocationServiceTest, DeviceThenLastKnownThenAddress) {
    // The latitude tells which source answered: 39.9 is the address, any other value the device.
    // The refused cases still offer a position of 5.5, to prove that it is not used without
    // permission. Only a plain denial leads to a prompt; the final and the undeterminable states
    // go straight to the address, although a prompt would have been granted.
    struct Case {
        const char* name;
        LocationPermission state;
        LocationPermission granted;
        std::optional<GeoPosition> current;
        std::optional<GeoPosition> last;
        double lat;  // of the answer
        int permissionRequests;
    } cases[] = {
        {"current position", LocationPermission::always, LocationPermission::denied, GeoPosition{1.5, 2.5}, std::nullopt, 1.5, 0},
        {"last known when no current", LocationPermission::whileInUse, LocationPermission::denied, std::nullopt,
         GeoPosition{3.5, 4.5}, 3.5, 0},
        {"denied, then granted on request", LocationPermission::denied, LocationPermission::whileInUse,
         GeoPosition{5.5, 6.5}, std::nullopt, 5.5, 1},
        {"denied and refused: address", LocationPermission::denied, LocationPermission::denied, GeoPosition{5.5, 6.5},
         std::nullopt, 39.9, 1},
        {"denied forever: address, no prompt", LocationPermission::deniedForever, LocationPermission::whileInUse,
         GeoPosition{5.5, 6.5}, std::nullopt, 39.9, 0},
        {"undeterminable: address", LocationPermission::unableToDetermine, LocationPermission::whileInUse,
         GeoPosition{5.5, 6.5}, std::nullopt, 39.9, 0},
        {"no position at all: address", LocationPermission::whileInUse, LocationPermission::denied, std::nullopt,
         std::nullopt, 39.9, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake->state = c.state;
        fake->granted = c.granted;
        fake->current = c.current;
        fake->last = c.last;
        // One fake serves all cases, so the count has to start again for each.
        fake->requests = 0;
        const auto loc = locate();
        ASSERT_TRUE(loc);
        EXPECT_DOUBLE_EQ(loc->lat, c.lat);
        EXPECT_EQ(loc->city, c.lat == 39.9 ? QStringLiteral("北京") : QStringLiteral("深圳"));
        EXPECT_EQ(fake->requests, c.permissionRequests);
    }
}

TEST_F(LocationServiceTest, AFailingPermissionCheckCountsAsDenied) {
    // The error does not end the lookup: it goes on to the prompt, which is granted, and the
    // device position is used.
    fake->checkThrows = true;
    fake->granted = LocationPermission::whileInUse;
    fake->current = GeoPosition{7, 8};
    const auto loc = locate();
    ASSERT_TRUE(loc);
    EXPECT_DOUBLE_EQ(loc->lat, 7);
    EXPECT_EQ(fake->requests, 1);
}

TEST_F(LocationServiceTest, TimeLimits) {
    // A fix that never comes: the last known position after the position limit.
    LocationService::positionLimit() = 100ms;
    // Permission is given here, so just the position request hangs. After 100 ms the lookup moves
    // on to the last known position, latitude 3.
    fake->currentHangs = true;
    fake->last = GeoPosition{3, 4};
    QElapsedTimer t;
    t.start();
    auto loc = locate();
    ASSERT_TRUE(loc);
    EXPECT_DOUBLE_EQ(loc->lat, 3);
    EXPECT_LT(t.elapsed(), 3000);

    // A prompt left unanswered: the device path gives up as a whole.
    LocationService::deviceLimit() = 150ms;
    // Now the permission check itself hangs, which the position limit does not cover. The last
    // known position is still set, yet the answer is 39.9: when the device limit runs out, the
    // whole device path is dropped, that position included.
    fake->promptHangs = true;
    t.restart();
    loc = locate();
    ASSERT_TRUE(loc);
    EXPECT_DOUBLE_EQ(loc->lat, 39.9);
    EXPECT_LT(t.elapsed(), 3000);

    // A slow address service: nothing.
    LocationService::ipLimit() = 100ms;
    // The prompt still hangs, so this lookup spends 150 ms on the device and 100 ms on the
    // address, about 250 ms in all. Staying below 1400 ms proves that it did not wait for the
    // reply delayed by 1500 ms.
    ipReply.delayMs = 1500;
    t.restart();
    EXPECT_FALSE(locate());
    EXPECT_LT(t.elapsed(), 1400);
}

TEST_F(LocationServiceTest, DeviceFixWithoutAName) {
    fake->current = GeoPosition{22.54, 114.05};
    // A server error, JSON that is not an object, an empty name and a dropped connection all cost
    // just the name. The longitude stays 114.05; falling back to the address would have given
    // 116.4.
    for (HttpReply reply : {HttpReply{.status = 500}, HttpReply{.body = "[1]"}, HttpReply{.body = R"({"city":""})"},
                            HttpReply{.dropConnection = true}}) {
        coordsReply = reply;
        const auto loc = locate();
        ASSERT_TRUE(loc);
        EXPECT_DOUBLE_EQ(loc->lon, 114.05);
        EXPECT_TRUE(loc->city.isEmpty());
    }
}

TEST_F(LocationServiceTest, AddressReplies) {
    // Keeps the device out of it without a prompt, so every case below is answered by the address
    // lookup.
    fake->state = LocationPermission::deniedForever;
    // The name is the first filled one of city, locality and principalSubdivision, and a place
    // without any name still counts as found. Coordinates decide the rest: both being 0 means no
    // place, while a single 0 is accepted, and text in place of numbers is refused. The 429 reply
    // carries good coordinates to show that the status is checked too.
    struct Case { const char* name; HttpReply reply; bool found; const char* city; } cases[] = {
        {"city", {.body = R"({"latitude":22.5,"longitude":114.0,"city":"深圳市"})"}, true, "深圳"},
        {"locality when no city", {.body = R"({"latitude":22.5,"longitude":114.0,"city":"","locality":"南山区","principalSubdivision":"广东省"})"}, true, "南山区"},
        {"subdivision last", {.body = R"({"latitude":22.5,"longitude":114.0,"principalSubdivision":"广东省"})"}, true, "广东省"},
        {"no name at all", {.body = R"({"latitude":22.5,"longitude":114.0})"}, true, ""},
        {"a number as name", {.body = R"({"latitude":22.5,"longitude":114.0,"city":12})"}, true, "12"},
        {"placed at 0, 0", {.body = R"({"latitude":0,"longitude":0,"city":"x"})"}, false, ""},
        {"only one zero", {.body = R"({"latitude":0,"longitude":114.0})"}, true, ""},
        {"coordinates as text", {.body = R"({"latitude":"22.5","longitude":"114.0"})"}, false, ""},
        {"no coordinates", {.body = R"({"city":"深圳市"})"}, false, ""},
        {"status 429", {.status = 429, .body = R"({"latitude":22.5,"longitude":114.0})"}, false, ""},
        {"not JSON", {.body = "<html>"}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ipReply = c.reply;
        const auto loc = locate();
        ASSERT_EQ(loc.has_value(), c.found);
        if (loc) EXPECT_EQ(loc->city, QString::fromUtf8(c.city));
    }
    const QUrlQuery q(QString::fromUtf8(geo.lastRequest().query()));
    // The whole query is compared, to show that an address lookup sends no coordinates.
    EXPECT_EQ(q.toString(), QStringLiteral("localityLanguage=zh"));
}

// At the program's end a lookup still waiting answers none at once, and so
// does every later one: nothing stays suspended past the end.
TEST_F(LocationServiceTest, TheEndOfTheProgramAnswersWaitingLookupsWithNone) {
    struct Case { const char* name; bool promptHangs; bool currentHangs; } cases[] = {
        {"a prompt nobody answers", true, false},
        {"a fix that never comes", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round called endAll, after which every lookup answers none; without this
        // reset the second case would never reach the fake.
        LocationService::resetForTests();
        fake->promptHangs = c.promptHangs;
        fake->currentHangs = c.currentHangs;
        auto waiting = LocationService::current();
        // Waits until the call is suspended on its gate, so that endAll meets a lookup in
        // mid-flight and not one that has yet to start.
        ASSERT_TRUE(waitUntil([&] { return !fake->hanging.isEmpty(); }));
        EXPECT_GT(LocationService::running(), 0);
        LocationService::endAll();
        EXPECT_FALSE(waitTask(std::move(waiting)));  // not the address's place after the limits
        const int asked = fake->currentAsks;
        EXPECT_FALSE(waitTask(LocationService::current()));
        // An unchanged count shows that the later lookup was turned away before it asked the
        // device for a position.
        EXPECT_EQ(fake->currentAsks, asked);
        // The caller already has its answer, but the provider's coroutine still sits on its gate,
        // which nothing but this call opens. Once it is released, the number of running lookups
        // has to fall back to 0.
        fake->letHangingCallsEnd();
        EXPECT_TRUE(waitUntil([] { return LocationService::running() == 0; }));
    }
}

TEST(LocationServiceDefaults, NoSourceMeansNoDevicePosition) {
    // Inside the test harness the geocoder has no host, so whatever the
    // machine's position source says, nothing reaches the network.
    GeoLookup::setHost({});
    EXPECT_TRUE(GeoLookup::host().isEmpty());
    // The two lookups report failure differently: the address lookup gives no value, the name
    // lookup an empty string.
    EXPECT_FALSE(waitTask(GeoLookup::fromIp()));
    EXPECT_TRUE(waitTask(GeoLookup::cityFromCoords(1, 2)).isEmpty());
}

TEST(QtPositionProviderTest, AnswersOnAMachineWithoutAPositionFix) {
    // Whatever the machine's position service does, every step ends in time.
    QtPositionProvider provider;
    const LocationPermission state = waitTask(provider.checkPermission());
    // This provider is expected to report one of these two states and never a denial, so
    // LocationService has no reason to prompt.
    EXPECT_TRUE(state == LocationPermission::whileInUse || state == LocationPermission::unableToDetermine);
    QElapsedTimer t;
    t.start();
    const auto current = waitTask(provider.currentPosition(std::chrono::milliseconds(300)));
    const auto last = waitTask(provider.lastKnownPosition());
    // The request was limited to 300 ms; the wide margin leaves room for a slow machine and for
    // the last known position.
    EXPECT_LT(t.elapsed(), 5000);
    // Either answer may be missing, depending on the machine. One that exists must lie within the
    // valid range of latitude and longitude.
    for (const auto& p : {current, last})
        if (p) EXPECT_TRUE(std::abs(p->lat) <= 90 && std::abs(p->lon) <= 180);

    // At the program's end a request still waiting answers none, and so does a later one.
    auto waiting = provider.currentPosition(std::chrono::milliseconds(60000));
    // Static, so it also reaches this local provider, which was never installed as the instance.
    // The requests allow a full minute, so an answer that comes promptly can only be due to the
    // ending.
    PositionProvider::endAll();
    EXPECT_FALSE(waitTask(std::move(waiting)));
    EXPECT_FALSE(waitTask(provider.currentPosition(std::chrono::milliseconds(60000))));
    EXPECT_FALSE(waitTask(provider.lastKnownPosition()));
    // The ended state would otherwise outlast this test and make later position requests answer
    // none.
    PositionProvider::resetForTests();
}
