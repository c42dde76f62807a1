/*
 * Turns a finished relationship test into two texts: a prompt for the AI service and a short
 * message for sharing. The prompt goes out with a fixed system text, and the reply is passed on
 * only if it is long enough; an exception or a short reply gives nullopt. The prototype is
 * optional throughout, and its parts are left out when it is absent.
 */
#include "kei/kei_ai.h"

#include <QStringList>

#include "assistant/ai_service.h"
#include "utils/web_site.h"

using namespace Qt::StringLiterals;

namespace {

// Keeps trailing zeros, so 37 with one decimal reads "37.0".
QString fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

QString names(const QList<KeiCompat>& list) {
    QStringList out;
    for (const KeiCompat& c : list) out << c.name;
    return out.join(u'、');
}

}  // namespace

QString KeiAi::systemText() {
    return u"你是亲密关系测评解读助手，擅长把成人依恋与五维人际坐标翻译成克制、温暖、可对照日常相处的中文观察。你只做自我觉察参考，不做临床诊断或情绪煽动，不使用绝对化表述。"_s;
}

QString KeiAi::insightPrompt(const std::optional<KeiPrototype>& prototype, const KeiResult& result) {
    QString p = u"一位用户完成了十二系亲密关系（成人依恋）测评，结果如下：\n主原型："_s;
    p += result.typeName;
    if (prototype) p += u"（"_s + prototype->en + u"）"_s;
    p += u'\n';
    if (prototype) p += u"原型描述："_s + prototype->tagline + u'\n';
    p += u"依恋象限："_s + result.attachment;
    p += u"\n构型模式："_s + result.profileMode;
    p += u"（主型稳定率 "_s + QString::number(result.stabilityPct) + u"%，轮廓集中度 "_s +
         QString::number(result.sharpness) + u"/100）\n主次原型占比："_s;
    // At most two entries; the bound also covers a ranking with one entry or none.
    QStringList top;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, result.ranked.size()); ++i)
        top << result.ranked[i].name + u' ' + fixed(result.ranked[i].pct, 1) + u'%';
    p += top.join(u'、');
    p += u'\n';
    // The name decides whether the line appears; a missing percentage is written as 0.
    if (result.driftName)
        p += u"漂移倾向：有 "_s + QString::number(result.driftPct.value_or(0)) + u"% 概率向"_s + *result.driftName +
             u"偏移\n"_s;
    p += u"五维坐标（范围 -1 到 +1，正值偏右端，负值偏左端）：\n"_s;
    QStringList dims;
    for (const KeiDimensionScore& d : result.dims)
        dims << d.name + u"（"_s + d.low + u" ↔ "_s + d.high + u"）：均值 "_s + fixed(d.mean, 2) + u"（95% 区间 "_s +
                    fixed(d.ciLow, 2) + u" ~ "_s + fixed(d.ciHigh, 2) + u"）"_s;
    p += dims.join(u'\n');
    p += u'\n';
    // An empty list drops its whole line, so the prompt has no label without names.
    if (!result.compatBest.isEmpty()) p += u"低摩擦协同原型："_s + names(result.compatBest) + u'\n';
    if (!result.compatHard.isEmpty()) p += u"高张力磨合原型："_s + names(result.compatHard) + u'\n';
    p += u"\n请为他写一段 160~230 字的个性化关系解读，要求：\n"
         u"1. 结合依恋象限与几个最突出的维度分值，描摹他在亲密关系里真实可见的互动画面（例如消息延迟、对方靠近或发生冷战时的本能反应）；\n"
         u"2. 如果主型稳定率偏低或模长较均衡，点出他容易在不同姿态之间摇摆的特点，不要把原型当成死标签；\n"
         u"3. 指出一个他在亲密关系里最容易反复踩进的循环，并给一条当下就能尝试的具体沟通动作；\n"
         u"4. 语气温和、真诚、像懂他的朋友，不要堆砌心理学术语，不要 emoji，不要标题和列表，分成一到两段。"_s;
    return p;
}

// Both parameters are taken by value, because a coroutine keeps its own copies across the await
// while references could dangle.
QCoro::Task<std::optional<QString>> KeiAi::insight(std::optional<KeiPrototype> prototype, KeiResult result) {
    const QString prompt = insightPrompt(prototype, result);
    const std::optional<QString> system = systemText();
    QString reply;
    try {
        // Made inside the try, so a throw while starting the call ends in the same catch as one
        // from the await.
        QCoro::Task<QString> call = AiService::completeContent(OrderedJson(prompt), kMaxTokens, system, kTemperature);
        reply = co_await std::move(call);
    } catch (...) {
        co_return std::nullopt;  // the report offers to ask again
    }
    // Trimmed before the length test, so surrounding white space cannot lift a short reply over
    // kMinLength.
    reply = reply.trimmed();
    if (reply.size() < kMinLength) co_return std::nullopt;
    co_return reply;
}

QString keiShareText(const std::optional<KeiPrototype>& prototype, const KeiResult& result) {
    QString t = u"我的十二系亲密关系原型是「"_s + result.typeName + u"」（"_s + result.attachment + u"）\n"_s;
    // A missing prototype and an empty tagline are treated alike: the line is skipped.
    const QString tagline = prototype ? prototype->tagline : QString();
    if (!tagline.isEmpty()) t += tagline + u"\n\n"_s;
    t += u"主型稳定率 "_s + QString::number(result.stabilityPct) + u"% · 轮廓集中度 "_s +
         QString::number(result.sharpness) + u"/100"_s;
    // The second entry exists only with two or more ranked prototypes.
    if (result.ranked.size() >= 2)
        t += u" · 次核 "_s + result.ranked[1].name + u' ' + fixed(result.ranked[1].pct, 1) + u'%';
    t += u"\n\n来 Tovra 测测你的关系原型 → "_s + tovraWebLink(u"/#/kei"_s);
    return t;
}
