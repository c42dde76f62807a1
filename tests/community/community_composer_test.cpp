/*
 * Checks how a community post is written and sent: counter text, report drafts, pictures, voice
 * clips and the parsing of voice data URLs. The fixture swaps the clock, the picture picker, the
 * microphone and the timers for scripted ones, so time moves when a test moves it. A test runs a
 * task to its end with waitTask, then looks at the composer's state, the toasts it emitted and the
 * requests the test server received. The recorder, the picker and the clock are reached through
 * static calls, so TearDown has to put them back for the next test.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "community/community_composer.h"
#include "community/voice_recorder.h"
#include "services/media.h"
#include "support/app_state_fixture.h"
#include "toolkit/clock.h"
#include "widgets/voice_bubble.h"

using tovra::test::spin;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// Hands out the same picture file each time it is asked.
class ComposerTestPicker : public MediaPicker {
public:
    explicit ComposerTestPicker(std::optional<QString> path) : m_path(std::move(path)) {}
    // A copy: GCC 12 moves from a member named in co_return.
    QCoro::Task<std::optional<QString>> pickImageFile() override { co_return std::optional<QString>(m_path); }

private:
    // Stays set after a pick, so one picker can serve a whole run of picks.
    std::optional<QString> m_path;
};

// The file lives in dir, so the caller keeps dir alive until the last pick has read it. The name
// is fixed: a second call with the same dir writes over the first picture.
QString composerPicture(const QTemporaryDir& dir, QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor("#88aacc"));
    const QString path = dir.filePath(QStringLiteral("big.png"));
    img.save(path, "PNG");
    return path;
}

// Answer to an accepted post. The id is what send() hands back in its Post, so a test can tell
// that the reply was read.
QByteArray composerPostReply(const QString& id) {
    return QJsonDocument(QJsonObject{{"post", QJsonObject{{"id", id}, {"nick", "me"}, {"text", "x"}, {"mine", true}}}})
        .toJson(QJsonDocument::Compact);
}

// The three raw pointers do not own what they point at. The recorder owns the capture, and each
// timer belongs to whoever asked for it, so a pointer is good just as long as that owner keeps its
// object.
class CommunityComposerTest : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        // With a fixed clock the elapsed milliseconds are exact, and a test can work out the
        // clip's path, which is built from the current time.
        Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(20, 0)));
        auto mic = std::make_unique<ScriptedVoiceCapture>();
        // Taken before the move below, after which mic is empty.
        capture = mic.get();
        VoiceRecorder::setCapture(std::move(mic));
        // A factory, not a timer: each call makes a new one and points limit at it, so limit is
        // null until the recorder first asks. The lambda holds this fixture, which is why TearDown
        // replaces it.
        VoiceRecorder::setLimitTimer([this] {
            auto t = std::make_unique<SteppedCommunityPollTimer>();
            limit = t.get();
            return t;
        });
        // Standing answers for the good case. A test that needs a refusal sets its own route over
        // them.
        server.route("POST", "/plenkapi/api/posts", {.body = composerPostReply("n1")});
        server.route("POST", "/plenkapi/api/cards/grant", {.body = R"({"granted":true})"});
    }
    // The factory and the capture would otherwise outlive the fixture, and the factory would write
    // through a dead this pointer. They go before the base class takes down its own state.
    void TearDown() override {
        VoiceRecorder::setLimitTimer({});
        VoiceRecorder::setCapture(nullptr);
        MediaService::setPickerForTests(nullptr);
        Clock::reset();
        AppStateFixture::TearDown();
    }
    // Points ticker at the newest composer's timer; an older composer keeps its own timer but can
    // no longer be ticked from the test. Toasts of composers made in one test go into the same
    // list.
    std::unique_ptr<CommunityComposer> composer() {
        auto t = std::make_unique<SteppedCommunityPollTimer>();
        ticker = t.get();
        auto c = std::make_unique<CommunityComposer>(std::move(t));
        QObject::connect(c.get(), &CommunityComposer::message, [this](const QString& m) { toasts.append(m); });
        return c;
    }
    ScriptedVoiceCapture* capture = nullptr;
    SteppedCommunityPollTimer* limit = nullptr;
    SteppedCommunityPollTimer* ticker = nullptr;
    // Grows until a test clears it, so tests clear it before the step whose toasts they compare.
    QStringList toasts;
};

}  // namespace

// The count is in QString units, not in characters as seen: for the fifth case a, the face, b, the
// thumb and its skin tone give 1 + 2 + 1 + 2 + 2 = 8.
TEST(CommunityComposerRules, CounterCountsUtf16Units) {
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("0 字")},
        {QStringLiteral("abc"), QStringLiteral("3 字")},
        {QStringLiteral("今天真好"), QStringLiteral("4 字")},
        {QStringLiteral("😀"), QStringLiteral("2 字")},                // one emoji, a surrogate pair
        {QStringLiteral("a😀b👍🏽"), QStringLiteral("8 字")},          // skin tone: two more pairs
        {QStringLiteral("  \n"), QStringLiteral("3 字")},              // spaces count until sent
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(CommunityComposer::counterText(text), want) << text.toStdString();
}

// Trimming has to come before the cut. The third case has 84 units with its spaces; cut first, it
// would keep 78 letters and gain an ellipsis. A cut quote is 81 units long, the ellipsis included.
TEST(CommunityComposerRules, ReportQuoteCutsAtEightyUnits) {
    const QString eighty(80, QLatin1Char('x'));
    const std::pair<QString, QString> cases[] = {
        {eighty, eighty},
        {eighty + QStringLiteral("y"), eighty + QStringLiteral("…")},
        {QStringLiteral("  ") + eighty + QStringLiteral("  "), eighty},  // trimmed first
        {QStringLiteral("   \n "), QString()},
        {QString(), QString()},
        // 79 letters and an emoji: the cut falls inside the pair and keeps its units.
        {QString(79, QLatin1Char('x')) + QStringLiteral("😀z"), QString(79, QLatin1Char('x')) + QStringLiteral("😀").left(1) + QStringLiteral("…")},
    };
    for (const auto& [preview, want] : cases) EXPECT_EQ(CommunityReportDraft::quote(preview), want) << preview.toStdString();
    // Order counts here as well as wording. The chosen text itself is what goes out as "reason",
    // as the next test shows.
    EXPECT_EQ(CommunityReportDraft::reasons(),
              (QStringList{"垃圾广告", "辱骂攻击", "色情低俗", "违法违规", "侵犯隐私", "其他"}));
}

// Bodies are compared byte by byte, so the order of keys matters. QJsonObject sorts its keys, and
// this order is not the sorted one.
TEST_F(CommunityComposerTest, ReportBodyInKeyOrderAndErrors) {
    server.route("POST", "/plenkapi/api/report", {.body = R"({"ok":true})"});
    struct Case {
        CommunityReportDraft::Target target;
        QString note;
        QByteArray body;
    };
    // A report on a post leaves out the commentId key instead of sending it empty, while detail is
    // sent even when the note is blank. Notes are trimmed, so two spaces become an empty detail.
    const Case cases[] = {
        {{.type = "post", .postId = "p1", .targetNick = "zed"}, QStringLiteral("  "),
         R"({"type":"post","postId":"p1","targetNick":"zed","reason":"辱骂攻击","detail":""})"},
        {{.type = "comment", .postId = "p1", .commentId = QStringLiteral("c9"), .targetNick = "Amy"},
         QStringLiteral(" 骂人了 "),
         R"({"type":"comment","postId":"p1","commentId":"c9","targetNick":"Amy","reason":"辱骂攻击","detail":"骂人了"})"},
    };
    for (const Case& c : cases) {
        // Starts the count again, so that the zero and the one below belong to this case alone.
        server.clearRequests();
        CommunityReportDraft draft(c.target);
        draft.setNote(c.note);
        // The note is already set, so it is the missing reason that stops the report.
        EXPECT_FALSE(waitTask(draft.submit())) << "no reason: nothing is sent";
        EXPECT_EQ(draft.error(), QStringLiteral("请选择举报原因"));
        EXPECT_EQ(server.requestCount(), 0);
        draft.choose(QStringLiteral("辱骂攻击"));
        EXPECT_TRUE(draft.error().isEmpty()) << "choosing clears the error";
        EXPECT_TRUE(waitTask(draft.submit()));
        ASSERT_EQ(requestsTo("/plenkapi/api/report").size(), 1);
        EXPECT_EQ(requestsTo("/plenkapi/api/report").first().body, c.body);
    }

    // The note keeps 200 characters; a refused report keeps reason and note and says why.
    server.route("POST", "/plenkapi/api/report", {.status = 429, .body = R"({"err":"举报太频繁，请稍后再试"})"});
    CommunityReportDraft draft({.type = "post", .postId = "p2", .targetNick = "zed"});
    draft.choose(QStringLiteral("其他"));
    // Each of the 250 characters is one UTF-16 unit, so the size of 200 checked below is exact.
    draft.setNote(QString(250, QChar(0x597D)));
    EXPECT_FALSE(waitTask(draft.submit()));
    EXPECT_EQ(draft.error(), QStringLiteral("举报太频繁，请稍后再试"));
    EXPECT_FALSE(draft.submitting());
    EXPECT_EQ(draft.reason(), QStringLiteral("其他"));
    // The request was refused, but the server still recorded it, so the shortened note can be read
    // from there.
    const QJsonObject sent = lastRequestTo("POST", "/plenkapi/api/report").json().toObject();
    EXPECT_EQ(sent.value("detail").toString().size(), 200);
}

TEST_F(CommunityComposerTest, PicturesLimitCompressionEmptyAndCardGrant) {
    signInAs(QStringLiteral("me"));
    QTemporaryDir dir;
    // Wider than the 1400 limit on purpose, so that each pick has to scale the picture down.
    MediaService::setPickerForTests(std::make_unique<ComposerTestPicker>(composerPicture(dir, QSize(3000, 2000))));
    auto c = composer();

    // Nothing to publish: the error line, no request.
    c->setText(QStringLiteral("   \n"));
    server.clearRequests();
    EXPECT_FALSE(waitTask(c->send()));
    EXPECT_EQ(c->error(), QStringLiteral("内容不能为空"));
    EXPECT_EQ(server.requestCount(), 0);

    // Three pictures, each at most 1400 wide as a JPEG; the fourth is refused.
    for (int i = 0; i < 4; ++i) waitTask(c->pick());
    ASSERT_EQ(c->images().size(), 3) << toasts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(toasts, QStringList{"最多上传 3 张图片"});
    // The ratio is kept: 2000 * 1400 / 3000 = 933.3, which gives 933 rows.
    for (const CommunityPendingImage& img : c->images()) {
        EXPECT_TRUE(img.dataUrl.startsWith(QStringLiteral("data:image/jpeg;base64,")));
        const QImage decoded = QImage::fromData(img.bytes);
        EXPECT_EQ(decoded.width(), 1400);
        EXPECT_EQ(decoded.height(), 933);
    }
    // The limit is on the pictures held now, not on the picks made: 3 - 1 + 1 = 3.
    c->removeImage(1);
    waitTask(c->pick());
    EXPECT_EQ(c->images().size(), 3) << "removing one makes room for another";

    // Spaces and pictures: an empty text with the pictures, then the day's draw.
    toasts.clear();
    server.clearRequests();
    const std::optional<Post> made = waitTask(c->send());
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->id, QStringLiteral("n1"));
    // The error of the first, empty attempt must be gone after a success.
    EXPECT_TRUE(c->error().isEmpty());
    const QJsonObject body = requestsTo("/plenkapi/api/posts").first().json().toObject();
    EXPECT_EQ(body.value("text").toString(), QString());
    EXPECT_EQ(body.value("imgs").toArray().size(), 3);
    // Without a clip the key is left out, not sent as null.
    EXPECT_FALSE(body.contains("voice"));
    EXPECT_EQ(requestsTo("/plenkapi/api/cards/grant").size(), 1);
    // One toast covers both the post and the granted draw, so it depends on the grant's reply.
    EXPECT_EQ(toasts, QStringList{"发布成功 · 获得一次卡面抽卡机会"});

    // Text only: no draw is asked for, whatever the back end would say.
    auto t = composer();
    t->setText(QStringLiteral(" 早上好 "));
    toasts.clear();
    server.clearRequests();
    ASSERT_TRUE(waitTask(t->send()).has_value());
    EXPECT_TRUE(requestsTo("/plenkapi/api/cards/grant").isEmpty());
    EXPECT_EQ(toasts, QStringList{"发布成功"});
    // The text goes out trimmed, and imgs is an empty array instead of a missing key.
    EXPECT_EQ(lastRequestTo("POST", "/plenkapi/api/posts").body, QByteArray(R"({"text":"早上好","imgs":[],"anon":false})"));

    // A refused post keeps everything and can be sent again.
    server.route("POST", "/plenkapi/api/posts", {.status = 400, .body = R"({"err":"内容含有敏感词"})"});
    // The same composer sends again without a new setText, so a successful send leaves its text in
    // place too.
    EXPECT_FALSE(waitTask(t->send()).has_value());
    EXPECT_EQ(t->error(), QStringLiteral("内容含有敏感词"));
    EXPECT_FALSE(t->sending());
    // The surrounding spaces are still there: trimming applies to what is sent, not to what the
    // user typed.
    EXPECT_EQ(t->text(), QStringLiteral(" 早上好 "));
}

// Length is whole elapsed seconds held between 1 and 60: 400 ms gives 0 and is raised to 1, 61700
// ms gives 61 and is cut to 60, 12900 ms gives 12. A clip needs at least 64 bytes, hence the cases
// with 64 and 63.
TEST_F(CommunityComposerTest, RecorderSecondsAndTinyFiles) {
    struct Case {
        qint64 elapsedMs;
        QByteArray bytes;
        bool reportsPath;
        std::optional<int> seconds;  // nullopt: no clip
    };
    const Case cases[] = {
        {400, QByteArray(64, 'a'), true, 1},      // raised to one second
        {61700, QByteArray(900, 'a'), true, 60},  // cut to sixty
        {12900, QByteArray(900, 'a'), false, 12}, // no path from the platform: the one from start
        {5000, QByteArray(63, 'a'), true, std::nullopt},
        {5000, QByteArray(), true, std::nullopt},  // no file at all
    };
    for (const Case& c : cases) {
        capture->bytes = c.bytes;
        capture->reportsPath = c.reportsPath;
        ASSERT_TRUE(VoiceRecorder::start({}));
        // Has to be worked out before the clock is advanced, since the name comes from the time of
        // the start.
        const QString path = VoiceRecorder::clipPath(Clock::nowMs());
        EXPECT_EQ(capture->calls.last(), QStringLiteral("start ") + path);
        EXPECT_TRUE(path.startsWith(QDir::tempPath() + QStringLiteral("/tovra_voice_")) && path.endsWith(QStringLiteral(".m4a")));
        Clock::advance(c.elapsedMs);
        const std::optional<VoiceResult> r = waitTask(VoiceRecorder::stop());
        EXPECT_EQ(r.has_value(), c.seconds.has_value()) << c.elapsedMs;
        if (r) {
            EXPECT_EQ(r->seconds, *c.seconds);
            EXPECT_EQ(r->dataUrl, QStringLiteral("data:audio/mp4;base64,") + QString::fromLatin1(c.bytes.toBase64()));
            EXPECT_FALSE(QFile::exists(path)) << "read, then deleted";
        } else if (!c.bytes.isEmpty()) {
            EXPECT_TRUE(QFile::exists(path)) << "a tiny file stays where it is";
            // The recorder leaves this file behind, so the test removes it from the temporary
            // directory.
            QFile::remove(path);
        }
        // Recording ends whether or not a clip came out of it.
        EXPECT_FALSE(VoiceRecorder::recording());
    }

    // No microphone: start refuses, and says nothing was recorded.
    capture->reason = QStringLiteral("没有可用的麦克风");
    EXPECT_FALSE(VoiceRecorder::start({}));
    EXPECT_FALSE(VoiceRecorder::recording());
}

// Two clocks run here: the recorder takes a clip's length from Clock, and the composer is ticked
// by its own timer. A third party, the recorder's limit timer, may end a recording as well.
TEST_F(CommunityComposerTest, RecordingInTheComposer) {
    signInAs(QStringLiteral("me"));
    auto c = composer();
    // No microphone: the toast, no recording, and a text post still goes out.
    capture->reason = QStringLiteral("没有可用的麦克风");
    // One call for both directions: it starts when idle and stops when recording.
    waitTask(c->toggleRecord());
    EXPECT_FALSE(c->recording());
    EXPECT_EQ(toasts, QStringList{"无法录音，请检查麦克风权限"});
    capture->reason.clear();
    toasts.clear();

    // Record five ticks, stop: a five-second clip.
    waitTask(c->toggleRecord());
    ASSERT_TRUE(c->recording());
    c->setText(QStringLiteral("听听这个"));
    // Clock and ticker are moved together, a second at a time, because neither moves the other.
    for (int i = 0; i < 5; ++i) {
        Clock::advance(1000);
        ticker->advance(std::chrono::seconds(1));
    }
    EXPECT_EQ(c->recordedSeconds(), 5);
    // Sending does not end the recording by itself. It is refused with a toast, and the recording
    // goes on until the next toggle, which yields the clip.
    EXPECT_FALSE(waitTask(c->send()).has_value());
    EXPECT_EQ(toasts, QStringList{"请先结束录音"});
    waitTask(c->toggleRecord());
    ASSERT_TRUE(c->clip().has_value());
    EXPECT_EQ(c->clip()->seconds, 5);
    const QString firstClip = c->clip()->dataUrl;

    // A new recording drops the first clip; left running it stops at the limit once,
    // whichever of the ticker and the recorder's timer comes first.
    waitTask(c->toggleRecord());
    EXPECT_FALSE(c->clip().has_value());
    capture->bytes = QByteArray(10, 'a');  // what comes back is too short: no clip, no toast
    toasts.clear();
    // The sixtieth tick brings the composer to its limit. The recorder's timer is then fired as
    // well, so two parties ask for the same stop.
    for (int i = 0; i < 60; ++i) {
        Clock::advance(1000);
        ticker->advance(std::chrono::seconds(1));
    }
    limit->advance(std::chrono::seconds(60));
    // The stop reads the recorder's file before it ends: wait for that, not for a time.
    ASSERT_TRUE(waitUntil([&] { return !c->recording() && capture->calls.filter(QStringLiteral("stop")).size() == 2; }));
    EXPECT_FALSE(c->recording());
    EXPECT_EQ(c->recordedSeconds(), 60);
    EXPECT_FALSE(c->clip().has_value());
    EXPECT_TRUE(toasts.isEmpty());
    // One stop from the first recording and one from this one. A third would mean the ticker and
    // the timer had each stopped it.
    EXPECT_EQ(capture->calls.filter(QStringLiteral("stop")).size(), 2) << "stopped and read once per recording";

    // Recorded again and published: the clip and its seconds go with the post.
    capture->bytes = QByteArray(2048, 'b');
    waitTask(c->toggleRecord());
    // The ticker stands still here, so the 3 seconds sent below come from the clock: 3200 ms is
    // three whole seconds.
    Clock::advance(3200);
    waitTask(c->toggleRecord());
    server.clearRequests();
    ASSERT_TRUE(waitTask(c->send()).has_value());
    const QJsonObject body = lastRequestTo("POST", "/plenkapi/api/posts").json().toObject();
    // The three keys of a text post, with voice and voiceDur added.
    EXPECT_EQ(body.keys().size(), 5);
    EXPECT_TRUE(body.value("voice").toString().startsWith(QStringLiteral("data:audio/mp4;base64,")));
    EXPECT_NE(body.value("voice").toString(), firstClip);
    EXPECT_EQ(body.value("voiceDur").toInt(), 3);
    EXPECT_TRUE(requestsTo("/plenkapi/api/cards/grant").isEmpty()) << "no pictures, no draw";

    // Going away while recording throws the recording away.
    waitTask(c->toggleRecord());
    c.reset();
    EXPECT_EQ(capture->calls.last(), QStringLiteral("cancel"));
    EXPECT_FALSE(VoiceRecorder::recording());
}

TEST(CommunityVoiceBubble, DataUrlTypes) {
    // The length is given because the first byte is zero; without it QByteArray would stop there
    // and be empty. Two bytes and nine letters make 11.
    const QByteArray clip("\x00\x01m4a-bytes", 11);
    const QString b64 = QString::fromLatin1(clip.toBase64());
    struct Case {
        QString url;
        std::optional<QString> mime;  // nullopt: not a clip
    };
    // The comma is what makes it a clip: what follows is read as base64 even where the header does
    // not say so, as in the audio/wav case. A header without "data:" or without a type falls back
    // to audio/mp4.
    const Case cases[] = {
        {QStringLiteral("data:audio/mp4;base64,") + b64, QStringLiteral("audio/mp4")},
        {QStringLiteral("data:audio/aac;base64,") + b64, QStringLiteral("audio/aac")},
        {QStringLiteral("audio/ogg;base64,") + b64, QStringLiteral("audio/mp4")},  // no "data:"
        {QStringLiteral("data:;base64,") + b64, QStringLiteral("audio/mp4")},      // empty type
        {QStringLiteral("data:audio/wav,") + b64, QStringLiteral("audio/wav")},
        {b64, std::nullopt},  // no comma
    };
    for (const Case& c : cases) {
        const auto parsed = VoiceBubble::parseDataUrl(c.url);
        ASSERT_EQ(parsed.has_value(), c.mime.has_value()) << c.url.toStdString();
        if (!parsed) continue;
        EXPECT_EQ(parsed->mime, *c.mime);
        EXPECT_EQ(parsed->bytes, clip);
    }
}
