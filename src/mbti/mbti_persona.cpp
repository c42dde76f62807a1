/*
 * Composes the report's personal text from fixed fragments. buildMbtiPersona first settles one
 * letter per dimension, confirmed over scored, and that table then drives the portrait, traits and
 * tips. The scores add strength and closeness to the centre, which pick the headline dimension and
 * the balance note. Missing letters or dimension data lead to fallbacks, not to a failure.
 */
#include "mbti/mbti_persona.h"

#include <QHash>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QStringList kMainDims = {u"EI"_s, u"SN"_s, u"TF"_s, u"JP"_s};

// Any code outside the four main ones gets the AT label.
QString labelOf(const QString& code) {
    if (code == u"EI") return u"精力来源"_s;
    if (code == u"SN") return u"信息偏好"_s;
    if (code == u"TF") return u"决策方式"_s;
    if (code == u"JP") return u"生活方式"_s;
    return u"情绪底盘"_s;
}

QString traitOf(const QString& code, const QString& letter) {
    static const QHash<QString, QString> labels = {
        {u"EI-E"_s, u"人群充电"_s}, {u"EI-I"_s, u"独处回血"_s}, {u"SN-S"_s, u"细节实感"_s},
        {u"SN-N"_s, u"联想可能"_s}, {u"TF-T"_s, u"逻辑先行"_s}, {u"TF-F"_s, u"感受先行"_s},
        {u"JP-J"_s, u"计划安心"_s}, {u"JP-P"_s, u"弹性留白"_s}, {u"AT-A"_s, u"稳定底盘"_s},
        {u"AT-T"_s, u"高敏雷达"_s},
    };
    // A missing letter builds a key such as "EI-", which the table lacks, so the neutral trait
    // stands in.
    return labels.value(code + u'-' + letter, u"顺势切换"_s);
}

}  // namespace

MbtiPersona buildMbtiPersona(const MbtiBank& bank, const std::optional<QString>& confirmedType,
                             const TypeContent& content, const MbtiResult& result) {
    const QString type = confirmedType.value_or(result.typeRaw);
    const DimScore* at = result.score(u"AT"_s);

    // The letter of each dimension; a stored type too short for its place
    // falls back to the scored letter.
    QHash<QString, QString> letters;
    for (qsizetype i = 0; i < kMainDims.size(); ++i) {
        const DimScore* s = result.score(kMainDims[i]);
        letters[kMainDims[i]] = i < type.size() ? QString(type[i]) : (s ? s->letter : QString());
    }
    std::optional<QString> atLetter;
    if (at) atLetter = confirmedType && confirmedType->size() >= 5 ? QString(confirmedType->at(4)) : at->letter;
    if (atLetter) letters[u"AT"_s] = *atLetter;

    struct Entry { QString code; const DimScore* score; };
    QList<Entry> entries;
    for (const QString& code : kMainDims)
        if (const DimScore* s = result.score(code)) entries.append({code, s});
    if (at) entries.append({u"AT"_s, at});

    auto metaOf = [&](const QString& code) {
        const DimMeta* m = bank.dimension(code);
        return m ? *m : DimMeta{};
    };

    MbtiPersona p;
    QList<Entry> ranked = entries;
    // Strength is the distance from zero, whichever way it leans. The stable sort keeps the order
    // EI, SN, TF, JP, AT on ties: EI at -0.4 stays ahead of TF at 0.4.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Entry& a, const Entry& b) { return std::abs(a.score->value) > std::abs(b.score->value); });
    const bool pronounced = !ranked.isEmpty() && ranked.first().score->band != DimBand::center;
    if (pronounced) {
        const Entry& s = ranked.first();
        const DimMeta meta = metaOf(s.code);
        // The pole and its percentage follow the settled letter, not the scored lean. With E as
        // the left letter and a score of 38 left and 62 right, a confirmed E shows the left pole
        // with 38%.
        const bool left = letters.value(s.code) == meta.left;
        const QString pole = left ? meta.leftName : meta.rightName;
        const int pct = left ? s.score->pctLeft : s.score->pctRight;
        const QString figure = pole + u' ' + QString::number(pct) + u'%';
        p.headline = content.name + u"的「"_s + labelOf(s.code) + u"」最鲜明："_s + figure;
        p.focusLine = labelOf(s.code) + u" · "_s + figure;
    } else {
        p.headline = u"四项都贴线，你更像随情境切换的「变色龙型」"_s;
        p.focusLine = u"四项倾向都不算强，你的适配面比单一类型更宽。"_s;
    }

    // Each test names one letter and the other branch takes everything else, so an empty letter
    // still yields a clause.
    const QStringList clauses = {
        letters.value(u"EI"_s) == u"E" ? u"靠互动充电，想法常常边说边成形"_s : u"靠独处回血，习惯先在心里想清楚"_s,
        letters.value(u"SN"_s) == u"N" ? u"先抓可能性和关联，脑子里常同时开着几条线"_s
                                       : u"先抓事实和细节，更信任验证过的经验"_s,
        letters.value(u"TF"_s) == u"T" ? u"做决定先把逻辑摆平，给建议比较直接"_s
                                       : u"做决定先照顾人的感受，很容易察觉气氛变化"_s,
        letters.value(u"JP"_s) == u"J" ? u"靠计划和定论获得安心，喜欢提前安排好"_s
                                       : u"靠弹性和选择保持松弛，临时起意也不慌"_s,
    };
    p.portrait = u"作为"_s + content.name + u"，你"_s + clauses.join(u"；"_s) + u'。';

    QStringList nearCentre;
    for (const Entry& e : entries)
        if (e.score->band == DimBand::center) nearCentre << metaOf(e.code).leftName;
    p.balanceNote = nearCentre.isEmpty()
                        ? u"四个主维度都有比较清晰的方向，按这套默认设置走会很省力。"_s
                        : nearCentre.join(u'、') + u"这几项更贴线，不是没主见，而是会看情境切换。"_s;

    if (atLetter)
        p.emotionNote = *atLetter == u"T"
                            ? u"情绪底盘偏敏感：你对风险和他人的反应更敏锐，也更容易反复咀嚼一句话。"_s
                            : u"情绪底盘偏稳定：压力下更容易维持节奏，但别把“我能扛”当成不需要休息。"_s;

    for (const QString& code : kMainDims) p.traits << traitOf(code, letters.value(code));
    if (atLetter) p.traits << traitOf(u"AT"_s, *atLetter);

    QStringList tips;
    if (!nearCentre.isEmpty()) tips << u"遇到需要站队的场景，先多给自己十分钟再下结论"_s;
    const QString ei = letters.value(u"EI"_s), sn = letters.value(u"SN"_s), tf = letters.value(u"TF"_s),
                  jp = letters.value(u"JP"_s);
    if (ei == u"I") tips << u"给自己留一段不被打扰的独处时间"_s;
    if (ei == u"E") tips << u"主动约一个低压力的小见面"_s;
    if (sn == u"N") tips << u"把一个飘着的联想写成一句可执行的话"_s;
    if (sn == u"S") tips << u"先把手边最小的一件事做完"_s;
    if (tf == u"T") tips << u"说结论前，先补一句“我理解你的感受”"_s;
    if (tf == u"F") tips << u"拒绝一次不想做的请求，不必解释太多"_s;
    if (jp == u"J") tips << u"给今天的计划留出 30 分钟空档"_s;
    if (jp == u"P") tips << u"把最想拖的那件事先做 10 分钟"_s;
    // An empty atLetter equals neither T nor A, so no AT tip is added without an AT score.
    if (atLetter == u"T") tips << u"睡前写下今天已经做好的三件小事"_s;
    if (atLetter == u"A") tips << u"在状态很稳的时候，也主动休息一次"_s;
    p.tip = u"今天可以试试："_s + tips.mid(0, 2).join(u"；"_s) + u'。';
    return p;
}
