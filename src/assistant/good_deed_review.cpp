// The reviewer that decides whether a shared good deed earns the redraw.
#include <QJsonDocument>
#include <QJsonObject>

#include "assistant/ai_service.h"

using namespace Qt::StringLiterals;

// The keys "pass" and "reply" named in the last line are the ones parseDeedAnswer reads, so prompt
// and parser have to change together.
QString AiService::deedReviewerPrompt() {
    return QStringList{
        u"你是 Tovra 的好事审核员，只判断用户分享的「今天做的一件好事」是否真实、具体、利他。"_s,
        u"通过条件（满足任意一条）："_s,
        u"1) 文字描述了具体帮助他人的行为：有明确帮助对象和实际帮助，如帮同学带饭、扶老人过马路、照顾生病家人、志愿服务、帮陌生人解决困难、捐款捐物等；"_s,
        u"2) 用户提供的截图能辨认出公益/慈善捐赠记录（任意金额、任意平台），或能证明实际帮助了他人。"_s,
        u"不通过：只有空泛表态、祝福、口号、计划或想象；只为自己做事（学习、健身、给自己买东西）；无法验证的夸张/虚构描述；图片模糊、与公益捐赠或助人无关；明显玩笑或复制内容。"_s,
        u"只输出严格 JSON，不要代码块：{\"pass\":true 或 false,\"reply\":\"以 ZuZu 口吻的 1-2 句中文：通过时温柔肯定；不通过时具体说明还差什么，并鼓励分享真实的小事\"}"_s,
    }.join(u'\n');
}

// Takes the span from the first brace to the last, so words or a code fence around the JSON do no
// harm. An empty result means the answer could not be read, which is different from a verdict with
// pass false.
std::optional<AiService::DeedVerdict> AiService::parseDeedAnswer(const QString& answer) {
    const qsizetype open = answer.indexOf(u'{');
    const qsizetype close = answer.lastIndexOf(u'}');
    if (open < 0 || open >= close) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(answer.mid(open, close - open + 1).toUtf8());
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue pass = o.value(u"pass");
    DeedVerdict out;
    // Accepts a real boolean or the words true and false in any case, so "True" passes. Anything
    // else, such as 1 or a missing key, gives no verdict rather than a refusal.
    if (pass.isBool()) {
        out.pass = pass.toBool();
    } else if (pass.isString() && pass.toString().compare(u"true"_s, Qt::CaseInsensitive) == 0) {
        out.pass = true;
    } else if (pass.isString() && pass.toString().compare(u"false"_s, Qt::CaseInsensitive) == 0) {
        out.pass = false;
    } else {
        return std::nullopt;
    }
    // A reply of the wrong type does not cost the verdict: it is turned into text, so 5 becomes
    // "5". Null or a missing key leaves the text empty, and the default for the verdict is used
    // below.
    const QJsonValue reply = o.value(u"reply");
    QString text;
    if (reply.isString()) text = reply.toString();
    else if (reply.isDouble()) text = QString::number(reply.toDouble());
    else if (reply.isBool()) text = reply.toBool() ? u"true"_s : u"false"_s;
    else if (reply.isObject() || reply.isArray())
        text = QString::fromUtf8(reply.isObject() ? QJsonDocument(reply.toObject()).toJson(QJsonDocument::Compact)
                                                  : QJsonDocument(reply.toArray()).toJson(QJsonDocument::Compact));
    text = text.trimmed();
    if (text.isEmpty()) text = out.pass ? u"这件事很暖，转运机会给你啦。"_s : u"再想想有没有具体帮到别人的小事？"_s;
    out.reply = text;
    return out;
}

// Blank text and an empty image are left out, and with neither present the model is not asked at
// all. The caller gets the same empty result as for an unreadable answer.
QCoro::Task<std::optional<AiService::DeedVerdict>> AiService::reviewGoodDeed(std::optional<QString> image, QString text) {
    OrderedJson parts = OrderedJson::array();
    if (!text.trimmed().isEmpty()) parts.append(textPart(text.trimmed()));
    if (image && !image->isEmpty()) parts.append(imagePart(*image));
    if (parts.items().empty()) co_return std::nullopt;
    QCoro::Task<QString> pending = completeContent(std::move(parts), 420, deedReviewerPrompt(), 0.15);
    const QString answer = co_await std::move(pending);
    co_return parseDeedAnswer(answer);
}
