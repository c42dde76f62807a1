/*
 * Turns what a user types, picks and records into one post, and a chosen reason and note into one
 * report. Each request runs as a coroutine: it checks its preconditions, raises a busy flag, waits
 * for the service, then looks through a QPointer to see whether its object still exists before
 * touching members. Recording shares one flag and one ticker between the manual stop and the time
 * limit. Views learn of new state through changed(), while failures land either in an error text
 * or in a toast.
 */
#include "community/community_composer.h"

#include <QPointer>
#include <chrono>

#include "services/api.h"
#include "services/media.h"
#include "state/app_state.h"
#include "toolkit/failure_text.h"

// ---------------------------------------------------------------- composer

CommunityComposer::CommunityComposer(std::unique_ptr<CommunityPollTimer> ticker, QObject* parent)
    : QObject(parent), m_ticker(ticker ? std::move(ticker) : std::make_unique<QtCommunityPollTimer>()) {}

// The ticker stops first because its callback holds a bare this. The clip being recorded is
// cancelled, since nobody is left to receive it.
CommunityComposer::~CommunityComposer() {
    m_ticker->stop();
    if (m_recording) VoiceRecorder::cancel();
}

QString CommunityComposer::counterText(const QString& text) {
    return QString::number(text.size()) + QStringLiteral(" 字");
}

void CommunityComposer::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    emit changed();
}

// Everything after the first comma is decoded as base64. Without a comma indexOf gives -1, so
// mid(0) decodes the whole string.
bool CommunityComposer::addImage(const QString& dataUrl) {
    if (m_images.size() >= kMaxImages) {
        emit message(QStringLiteral("最多上传 3 张图片"));
        return false;
    }
    const qsizetype comma = dataUrl.indexOf(QLatin1Char(','));
    m_images.append({dataUrl, QByteArray::fromBase64(dataUrl.mid(comma + 1).toLatin1())});
    emit changed();
    return true;
}

void CommunityComposer::removeImage(int index) {
    if (index < 0 || index >= m_images.size()) return;
    m_images.removeAt(index);
    emit changed();
}

void CommunityComposer::dropClip() {
    if (!m_clip) return;
    m_clip.reset();
    emit changed();
}

QCoro::Task<> CommunityComposer::pick(bool camera) {
    if (m_images.size() >= kMaxImages) {
        emit message(QStringLiteral("最多上传 3 张图片"));
        co_return;
    }
    // The picker can stay open longer than the composer lives, so every path after the wait checks
    // this pointer first.
    QPointer<CommunityComposer> self = this;
    std::optional<QString> picked;
    try {
        picked = co_await MediaService::pickImageData(kImageWidth, kImageQuality, camera);
    } catch (...) {
        if (self) emit self->message(QStringLiteral("选择图片失败"));
        co_return;
    }
    if (!self || !picked) co_return;
    // The limit is tested again inside addImage, since pictures may have been added while the
    // picker was open.
    addImage(*picked);
}

void CommunityComposer::tick() {
    if (!m_recording) return;
    ++m_seconds;
    emit changed();
    // Stops on the tick that brings m_seconds up to kLimitSeconds, not one tick later.
    if (m_seconds > VoiceRecorder::kLimitSeconds - 1) stopAtLimit();
}

QCoro::Task<> CommunityComposer::toggleRecord() {
    QPointer<CommunityComposer> self = this;
    if (!m_recording) {
        // The recorder gets a guarded pointer, so its limit callback does nothing once the
        // composer is gone.
        const bool started = VoiceRecorder::start([self] { if (self) self->stopAtLimit(); });
        if (!started) {
            emit message(QStringLiteral("无法录音，请检查麦克风权限"));
            co_return;
        }
        m_recording = true;
        m_seconds = 0;
        m_clip.reset();  // a new recording replaces the clip
        m_ticker->stop();
        m_ticker->start(std::chrono::seconds(1), [this] { tick(); });
        emit changed();
        co_return;
    }
    m_ticker->stop();
    const std::optional<VoiceResult> result = co_await VoiceRecorder::stop();
    if (!self) co_return;
    m_recording = false;
    // An empty result leaves the composer without a clip, and the toast below tells the user.
    m_clip = result;
    emit changed();
    if (!result) emit message(QStringLiteral("录音失败，请重试"));
}

// Reached from both the ticker and the recorder's own limit callback; whichever comes second
// returns at the first check. Unlike toggleRecord, an empty result here shows no toast.
QCoro::Task<> CommunityComposer::stopAtLimit() {
    if (!m_recording) co_return;
    QPointer<CommunityComposer> self = this;
    m_ticker->stop();
    // Cleared before the wait, so the other limit trigger finds nothing to stop.
    m_recording = false;
    const std::optional<VoiceResult> result = co_await VoiceRecorder::stop();
    if (!self) co_return;
    m_clip = result;
    emit changed();
}

QCoro::Task<std::optional<Post>> CommunityComposer::send() {
    if (m_sending) co_return std::nullopt;
    if (m_recording) {
        emit message(QStringLiteral("请先结束录音"));
        co_return std::nullopt;
    }
    const QString text = m_text.trimmed();
    if (text.isEmpty() && m_images.isEmpty() && !m_clip) {
        m_error = QStringLiteral("内容不能为空");
        emit changed();
        co_return std::nullopt;
    }
    // Raised before the first wait, so a second tap during the request returns at the top.
    m_sending = true;
    m_error.clear();
    emit changed();
    QPointer<CommunityComposer> self = this;
    // Pictures, text and clip are copied out before the wait, so edits made meanwhile do not alter
    // the request.
    QStringList imgs;
    for (const CommunityPendingImage& i : m_images) imgs.append(i.dataUrl);
    Api::NewPost extra;
    if (m_clip) {
        extra.voice = m_clip->dataUrl;
        extra.voiceDur = m_clip->seconds;
    }
    std::optional<Post> made;
    try {
        const Post post = co_await Api::createPost(imgs, text, extra);
        if (!self) co_return std::nullopt;
        // The day's card draw is only for posts with pictures.
        bool granted = false;
        if (!imgs.isEmpty()) granted = co_await AppState::instance().grantPostCardDraw();
        if (!self) co_return std::nullopt;
        emit message(granted ? QStringLiteral("发布成功 · 获得一次卡面抽卡机会") : QStringLiteral("发布成功"));
        made = post;
    } catch (...) {
        const QString why = failureText(std::current_exception());
        if (!self) co_return std::nullopt;
        m_error = why;
    }
    // Success and failure both end here, which makes sending possible again. The text, pictures
    // and clip stay in place; made is empty after a failure.
    m_sending = false;
    emit changed();
    co_return made;
}

// ---------------------------------------------------------------- report

const QStringList& CommunityReportDraft::reasons() {
    static const QStringList list{QStringLiteral("垃圾广告"), QStringLiteral("辱骂攻击"), QStringLiteral("色情低俗"),
                                  QStringLiteral("违法违规"), QStringLiteral("侵犯隐私"), QStringLiteral("其他")};
    return list;
}

QString CommunityReportDraft::quote(const QString& preview) {
    const QString t = preview.trimmed();
    // Text of exactly 80 units passes unchanged; 81 units become the first 80 plus the ellipsis.
    if (t.size() <= kQuoteLimit) return t;
    return t.left(kQuoteLimit) + QStringLiteral("…");
}

CommunityReportDraft::CommunityReportDraft(Target target, QObject* parent) : QObject(parent), m_target(std::move(target)) {}

void CommunityReportDraft::choose(const QString& reason) {
    // Only an exact entry of reasons() is accepted, and none while a report is on its way.
    if (m_submitting || !reasons().contains(reason)) return;
    m_reason = reason;
    m_error.clear();
    emit changed();
}

void CommunityReportDraft::setNote(const QString& note) {
    m_note = note.left(kNoteLimit);
    // Ordinary typing emits nothing; changed() goes out only when there was an error to remove.
    if (m_error.isEmpty()) return;
    m_error.clear();
    emit changed();
}

QCoro::Task<bool> CommunityReportDraft::submit() {
    if (m_submitting) co_return false;
    if (m_reason.isEmpty()) {
        m_error = QStringLiteral("请选择举报原因");
        emit changed();
        co_return false;
    }
    m_submitting = true;
    // A failed attempt keeps the reason and note, so the user can submit again without refilling
    // the sheet.
    m_error.clear();
    emit changed();
    QPointer<CommunityReportDraft> self = this;
    bool sent = false;
    try {
        Api::ReportArgs args{.commentId = m_target.commentId, .detail = m_note.trimmed(), .postId = m_target.postId,
                             .reason = m_reason, .targetNick = m_target.targetNick, .type = m_target.type};
        co_await Api::report(std::move(args));
        sent = true;
    } catch (...) {
        const QString why = failureText(std::current_exception());
        if (!self) co_return false;
        m_error = why;
    }
    // A draft closed during the wait still returns true if the report went through, but its
    // members are left alone.
    if (!self) co_return sent;
    m_submitting = false;
    emit changed();
    co_return sent;
}
