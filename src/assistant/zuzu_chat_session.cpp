/*
 * Holds the conversation and carries one reply from request to finished text. The caller points
 * messages at a list, sets streamer and errorText, appends the user's message and a pending
 * target, and then calls runAssistantStream(). That builds the request from the list and writes
 * the chunks into the target. Messages are shared pointers, so a running reply can finish its
 * message after the session or the list has let go of it.
 */
#include "assistant/zuzu_chat_session.h"

#include <QPointer>

using namespace Qt::StringLiterals;

// m_own is constructed after messages; taking its address this early is fine because nothing reads
// it yet.
ZuzuChatSession::ZuzuChatSession(QObject* parent) : Notifier(parent), messages(&m_own) {}

ZuzuChatSession::~ZuzuChatSession() = default;

ZuzuMessageList& ZuzuChatSession::history() {
    static ZuzuMessageList list;
    return list;
}

ZuzuMessageList& ZuzuChatSession::deedHistory() {
    static ZuzuMessageList list;
    return list;
}

void ZuzuChatSession::close() { m_closed = true; }

QString ZuzuChatSession::classifyError(std::exception_ptr error) {
    try {
        // Rethrowing is the way to get at the type behind an exception_ptr. A null pointer falls
        // through to the general sentence.
        if (error) std::rethrow_exception(error);
    } catch (const AiException& e) {
        return e.message;
    } catch (...) {
    }
    return u"网络有点不稳，稍后再试。"_s;
}

ZuzuMessage ZuzuChatSession::addUser(const QString& text, const std::optional<QString>& image) {
    auto m = std::make_shared<ZuzuChatMessage>();
    m->isUser = true;
    m->text = text;
    m->pending = false;
    m->imageUrl = image;
    return m;
}

ZuzuMessage ZuzuChatSession::addAssistant(const QString& text, bool pending) {
    auto m = std::make_shared<ZuzuChatMessage>();
    m->text = text;
    m->pending = pending;
    return m;
}

OrderedJson ZuzuChatSession::contentFor(const ZuzuChatMessage& message) {
    // Text alone goes out as a plain string; an image makes it an array of parts, with no text
    // part when the text is empty.
    if (!message.imageUrl) return OrderedJson(message.text);
    OrderedJson parts = OrderedJson::array();
    if (!message.text.isEmpty()) parts.append(AiService::textPart(message.text));
    parts.append(AiService::imagePart(*message.imageUrl));
    return parts;
}

OrderedJson::Array ZuzuChatSession::buildRequestMessages() const {
    OrderedJson::Array out;
    if (!messages) return out;
    for (const ZuzuMessage& m : *messages) {
        // Leaves out the bubble that waits for this very reply.
        if (!m || m->pending) continue;
        if (m->text.isEmpty() && !m->imageUrl) continue;
        out.push_back(AiService::message(m->isUser ? u"user"_s : u"assistant"_s, contentFor(*m)));
    }
    const qsizetype limit = contextLimit > 0 ? contextLimit : kContextLimit;
    // Drops the oldest after skipped messages are gone: 20 usable messages with a limit of 14 lose
    // the first 6. A limit of zero or less falls back to the default.
    if (qsizetype(out.size()) > limit) out.erase(out.begin(), out.end() - limit);
    return out;
}

QCoro::Task<> ZuzuChatSession::runAssistantStream(ZuzuMessage target, OnDone onDone, std::function<void()> onUpdate) {
    // Everything this reply needs is taken now: the sheet, and with it this
    // session, may go away while the reply is still streaming.
    QPointer<ZuzuChatSession> self(this);
    const OrderedJson::Array request = buildRequestMessages();
    const Streamer stream = streamer;
    const ErrorText toText = errorText;
    auto refresh = [self, onUpdate] {
        if (!self) return;
        self->notify();
        if (onUpdate) onUpdate();
    };

    std::exception_ptr failure;
    try {
        // A missing streamer takes the same path as a failed call, so the bubble still gets a
        // text.
        if (!stream) throw AiException(QString::fromUtf16(AiTexts::unavailable));
        // Holds the message itself and not the session, so chunks still land after the session is
        // gone; refresh() then does nothing.
        const AiChunkSink sink = [target, refresh](const QString& chunk) {
            target->text += chunk;
            target->pending = false;
            refresh();
            return true;
        };
        // Calls are started outside the co_await (GCC 12 and temporaries).
        QCoro::Task<> streaming = stream(request, sink);
        co_await std::move(streaming);
        // Runs once the text is complete, and inside the try, so its failure is shown like one of
        // the stream.
        if (onDone) {
            QCoro::Task<> done = onDone(target);
            co_await std::move(done);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QString text = toText ? toText(failure) : QString();
        // Without an errorText, or when it returns nothing, the exception's own words are used.
        if (text.isEmpty()) {
            try {
                std::rethrow_exception(failure);
            } catch (const AiException& e) {
                text = e.toString();
            } catch (const std::exception& e) {
                text = QString::fromUtf8(e.what());
            } catch (...) {
                text = classifyError(failure);
            }
        }
        target->pending = false;
        // Replaces any part of the reply that had already arrived.
        target->text = text;
        // The drafts of a reply that failed are no longer on offer.
        target->drafts = {};
        target->draftState = ZuzuDraftState::none;
        refresh();
    }
    // Cleared before the last refresh, so that the repaint sees the session idle.
    if (self) self->busy = false;
    refresh();
}
