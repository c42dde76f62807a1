/*
 * Builds the Chinese prompt for a written reading of a test result, sends it to the assistant
 * service and screens the reply. Failures end as an empty optional, so the caller handles a single
 * case. The share text is put together here too, without any call to the service.
 */
#include "mbti/mbti_ai.h"

#include "assistant/ai_service.h"
#include "utils/web_site.h"

using namespace Qt::StringLiterals;

namespace {

QString bandText(DimBand band) {
    switch (band) {
    case DimBand::center: return u"贴线，倾向不明显"_s;
    case DimBand::mild: return u"倾向温和"_s;
    case DimBand::clear: return u"倾向明确"_s;
    }
    // Reached only by a value outside the enum.
    return QString();
}

}  // namespace

QString MbtiAi::systemText() {
    return u"你是人格测试报告撰写助手，擅长把心理测量结果翻译成具体、克制、可对照的中文描述。你只做自我探索参考，不做心理诊断，不夸大结论，不使用绝对化表述。"_s;
}

// Joins the type, the optional confirmation, one line per scored dimension, the general portrait
// and the writing instructions. The name and tagline come from content, which may belong to the
// confirmed type, while the type line comes from the answers.
QString MbtiAi::insightPrompt(const MbtiBank& bank, const TypeContent& content, const MbtiResult& result,
                              const std::optional<QString>& confirmedType) {
    QStringList dims;
    for (const QString code : {u"EI"_s, u"SN"_s, u"TF"_s, u"JP"_s, u"AT"_s}) {
        const DimScore* s = result.score(code);
        // A dimension without a score is left out of the prompt; one that has a score but no entry
        // in the bank keeps its percentages with blank pole names.
        if (!s) continue;
        const DimMeta* meta = bank.dimension(code);
        const QString leftName = meta ? meta->leftName : QString();
        const QString rightName = meta ? meta->rightName : QString();
        // For poles named A and B, a mild 40/60 score on EI becomes "EI：A40% / B60%（倾向温和）".
        dims << code + u"："_s + leftName + QString::number(s->pctLeft) + u"% / "_s + rightName +
                    QString::number(s->pctRight) + u"%（"_s + bandText(s->band) + u"）"_s;
    }
    QString confirmation;
    // Added only when the user settled on another type than the answers gave, so that the model
    // can make sense of the two.
    if (confirmedType && *confirmedType != result.typeRaw)
        confirmation = u"用户作答类型为 "_s + result.typeRaw + u"，但自评确认更接近 "_s + *confirmedType + u"。\n"_s;

    const QStringList instructions = {
        u"请为他写一段 150~220 字的个性化解读，要求："_s,
        u"1. 结合每个维度的具体百分比说话，贴线维度要指出\"这一项两边都沾一点\"，不要当成铁律；"_s,
        u"2. 写具体行为画面（工作/社交/独处时的样子），不要空泛的夸奖，不要\"你是一个……的人\"式标签堆砌；"_s,
        u"3. 指出一个他最容易踩的坑，并给一条可执行的小建议；"_s,
        u"4. 语气温和、直接，像懂他的朋友，不要心理学术语，不要emoji，不要标题和列表，一整段或两段。"_s,
    };
    return u"一位用户完成了 16 型人格测试，结果如下：\n类型："_s + result.displayType() + u"（"_s + content.name +
           u"）\n"_s + confirmation + dims.join(u'\n') + u"\n\n该类型的通用画像："_s + content.tagline + u"\n\n"_s +
           instructions.join(u'\n');
}

// The arguments are taken by value because the coroutine suspends during the request, and the
// caller's objects may change or go away meanwhile.
QCoro::Task<std::optional<QString>> MbtiAi::insight(MbtiBank bank, TypeContent content, MbtiResult result,
                                                    std::optional<QString> confirmedType) {
    const QString prompt = insightPrompt(bank, content, result, confirmedType);
    const std::optional<QString> system = systemText();
    QString reply;
    try {
        QCoro::Task<QString> call = AiService::completeContent(OrderedJson(prompt), kMaxTokens, system, kTemperature);
        reply = co_await std::move(call);
    } catch (...) {
        co_return std::nullopt;  // the report offers to try again
    }
    // Trimmed before it is measured, so padding cannot lift a short reply over the minimum. The
    // length counts UTF-16 units.
    reply = reply.trimmed();
    if (reply.size() < kMinLength) co_return std::nullopt;
    co_return reply;
}

QString mbtiShareText(const QStringList& lines, const QString& name, const QString& tagline,
                      const QString& displayType) {
    return u"我的 16 型人格是 "_s + displayType + u" · "_s + name + u'\n' + tagline + u"\n\n"_s + lines.join(u'\n') +
           u"\n\n来 Tovra 测测你的类型 → "_s + tovraWebLink(u"/#/mbti"_s);
}
