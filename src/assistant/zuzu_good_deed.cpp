/*
 * Reviews a described or pictured good deed and, after a pass, offers it as a community post.
 * review() appends a pending answer, waits for the verdict and fills the answer in; a pass also
 * sets deedPassed, calls onGoodDeed and appends a confirmation. For a logged-in user that
 * confirmation carries a waiting post, which publish() sends when called. The post's state then
 * decides whether it may be sent again.
 */
#include "assistant/zuzu_good_deed.h"

#include "services/api.h"
#include "state/app_state.h"

using namespace Qt::StringLiterals;

const QString ZuzuGoodDeed::kConfirmation = u"好事收到，转运机会已经到账\n回到签卡，点「再抽一签」看看新运气。"_s;
const QString ZuzuGoodDeed::kNoAnswer = u"审核暂时没连上，等会儿再把这件事发我一次吧。"_s;
const QString ZuzuGoodDeed::kShareLabel = u"同步到社区"_s;
const QString ZuzuGoodDeed::kGuestLine = u"登录后才能把这条好事同步到社区。"_s;

QString ZuzuGoodDeed::postText(const QString& deedText) {
    // A deed sent as a picture alone has no text, so a fixed phrase stands in and the post is not
    // left as a bare prefix.
    const QString t = deedText.trimmed();
    return u"今日好事："_s + (t.isEmpty() ? u"分享了公益捐赠截图"_s : t);
}

QCoro::Task<> ZuzuGoodDeed::review(QPointer<ZuzuChatSession> session, ZuzuMessage user, std::function<void()> onGoodDeed,
                                   std::function<void()> onUpdate) {
    auto refresh = [session, onUpdate] {
        if (!session) return;
        session->notify();
        if (onUpdate) onUpdate();
    };
    if (!session || !user) co_return;
    // Fetched before the wait, so the answer and the confirmation go to the same list.
    ZuzuMessageList* list = session->messages;
    ZuzuMessage answer = ZuzuChatSession::addAssistant();
    list->append(answer);
    refresh();

    std::optional<AiService::DeedVerdict> verdict;
    std::exception_ptr failure;
    try {
        auto pending = AiService::reviewGoodDeed(user->imageUrl, user->text);
        verdict = co_await std::move(pending);
    } catch (...) {
        failure = std::current_exception();
    }
    // The verdict is not applied here: no pass is recorded and no callback runs.
    if (!session || !session->isOpen()) {
        // The chat closed meanwhile: the bubble must not stay waiting.
        answer->pending = false;
        if (answer->text.isEmpty()) answer->text = kNoAnswer;
        if (session) session->busy = false;
        co_return;
    }

    answer->pending = false;
    if (failure) {
        answer->text = ZuzuChatSession::classifyError(failure);
    } else if (!verdict) {
        // A call that ended without an error but brought no verdict asks the user to send the deed
        // again.
        answer->text = kNoAnswer;
    } else if (!verdict->pass) {
        answer->text = verdict->reply;
    } else {
        answer->text = verdict->reply;
        // From here on the controller streams ordinary replies in place of reviews.
        session->deedPassed = true;
        if (onGoodDeed) onGoodDeed();
        ZuzuMessage confirmation = ZuzuChatSession::addAssistant(kConfirmation, false);
        if (AppState::instance().user()) {
            ZuzuDeedPost post;
            // Built now and stored, so the text the user confirms is the text that is sent.
            post.text = postText(user->text);
            if (user->imageUrl && !user->imageUrl->isEmpty()) post.images.append(*user->imageUrl);
            confirmation->deedPost = post;
        } else {
            confirmation->text += u'\n' + kGuestLine;
        }
        list->append(confirmation);
    }
    session->busy = false;
    refresh();
}

QCoro::Task<> ZuzuGoodDeed::publish(ZuzuMessage confirmation) {
    if (!confirmation || !confirmation->deedPost) co_return;
    ZuzuDeedPost& post = *confirmation->deedPost;
    // A post being sent or already published is ignored, so a repeated tap does not post twice; a
    // failed one may be tried again.
    if (post.state != ZuzuDeedPost::State::waiting && post.state != ZuzuDeedPost::State::failed) co_return;
    if (!AppState::instance().user()) {
        confirmation->text += u'\n' + kGuestLine;
        // Failed and not a final state, so the same post can be sent after logging in.
        post.state = ZuzuDeedPost::State::failed;
        co_return;
    }
    post.state = ZuzuDeedPost::State::publishing;
    const QStringList images = post.images;
    const QString text = post.text;
    QString line;
    bool ok = false;
    try {
        QCoro::Task<Post> pending = Api::createPost(images, text);
        co_await std::move(pending);
        // Reached when the wait ends without an exception; otherwise ok stays false and the post
        // ends as failed.
        ok = true;
        line = u"已同步到社区动态"_s;
    } catch (const ApiException& e) {
        line = u"同步社区失败："_s + e.message;
    } catch (...) {
        line = u"社区暂时没同步成功，稍后可以再试。"_s;
    }
    // The message may have been dropped from the list meanwhile; it is still ours.
    confirmation->deedPost->state = ok ? ZuzuDeedPost::State::published : ZuzuDeedPost::State::failed;
    confirmation->text += u'\n' + line;
}
