/*
 * Asks the language model for a reading of the day's fortune sign and turns its reply into a
 * FortuneAiSign. streamOrGenerate first tries the stored reading for that day, level and user;
 * failing that, it builds a prompt, streams the reply and parses the growing text again as chunks
 * arrive to deliver partial signs. The complete reply is parsed as marked segments or, if that
 * fails, as JSON. Its suggested step is checked by rule and replaced from a fixed list when it
 * does not pass, and the result is stored before the finished sign goes out. The prompt's segment
 * names and the parser's marker pattern form one contract and must change together.
 */
#include "fortune/fortune_ai.h"

#include <QCoro/QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <chrono>
#include <memory>

#include "assistant/ai_service.h"
#include "services/prefs.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

namespace {

// With Unicode properties on, \s also matches the wide ideographic space common in Chinese text,
// so the trimming patterns catch it.
QRegularExpression makeRx(const QString& pattern) {
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

// Three backticks and the language name that may follow them.
const QRegularExpression kFence = makeRx(u"```[A-Za-z]*"_s);
const QRegularExpression kSpaces = makeRx(u"\\s+"_s);
// Matches one run of bullets or digits at the start, an optional mark after it and the spaces that
// follow: "1. 先发初稿" becomes "先发初稿".
const QRegularExpression kListMark = makeRx(u"^[-•·*0-9]+[.、)）]?\\s*"_s);
// Accepts a heading as @@签题 or as 【签题】, with or without a colon after the @@ form. The second
// capture is whatever follows on the same line, so "@@签题：先递一句话" yields both the name and its text.
// The names must be spelled as in the system prompt and in parseSegmentedSign.
const QRegularExpression kMarker =
    makeRx(u"^(?:@@\\s*|【)(签题|诗|读签|关键词|今日一小步|忌|便签)(?:】|\\s*[:：]?)\\s*(.*)$"_s);
// Splits on semicolons too, which the JSON pattern below does not. Runs of separators count as
// one.
const QRegularExpression kListSplit = makeRx(u"[\\n、，,｜|/;；]+"_s);
const QRegularExpression kJsonListSplit = makeRx(u"[\\n｜|/、，,]+"_s);

const QString kOpenQuotes = u"「『“\""_s;
const QString kCloseQuotes = u"」』”\""_s;

QString stripQuotes(QString s) {
    // Each end is handled by itself and loses at most one quote, so a missing partner does no
    // harm. The second emptiness check is needed: a lone straight quote is in both sets, and the
    // first step leaves nothing for back() to read.
    if (!s.isEmpty() && kOpenQuotes.contains(s.front())) s.remove(0, 1);
    if (!s.isEmpty() && kCloseQuotes.contains(s.back())) s.chop(1);
    return s;
}

QString chopOne(QString s, QStringView marks) {
    // Removes a single mark, not a run of them.
    if (!s.isEmpty() && marks.contains(s.back())) s.chop(1);
    return s;
}

QString removeChars(QString s, QStringView chars) {
    s.removeIf([chars](QChar c) { return chars.contains(c); });
    return s;
}

// ---- line functions of the segmented reply

QString cleanLine(const QString& line) {
    // Trimmed first because the list mark is matched only at the very start. "- **先发初稿**" loses
    // the dash, then the asterisks, and comes out as "先发初稿". The last trim removes spaces that the
    // deleted characters leave at the ends.
    QString s = line.trimmed();
    s.remove(kListMark);
    s = removeChars(s, u"`*#");
    return s.trimmed();
}

QString inlineText(const QString& text) {
    QString s = text;
    // Line breaks count as spaces here, so a passage the model wrapped over several lines becomes
    // one.
    s.replace(kSpaces, u" "_s);
    return s.trimmed();
}

QString titleOf(const QString& text) {
    // Only the first line counts as the title; text the model adds below it is dropped.
    const QString first = text.section(u'\n', 0, 0);
    QString s = stripQuotes(cleanLine(first));
    s = chopOne(s, u"。；;：:");
    return s.trimmed();
}

QStringList linesOf(const QStringList& lines) {
    QStringList out;
    for (const QString& l : lines) {
        // Checked after cleaning, so a line made of nothing but bullets or markup disappears as
        // well.
        const QString c = cleanLine(l);
        if (!c.isEmpty()) out << c;
    }
    return out;
}

QStringList splitList(const QString& text) {
    QStringList out;
    // "先发初版、少改两遍、" ends in a separator and so yields an empty third piece; the check below drops
    // it and two keywords remain.
    for (const QString& piece : text.split(kListSplit)) {
        const QString c = stripQuotes(cleanLine(piece));
        if (!c.isEmpty()) out << c;
    }
    return out;
}

QString actionOf(const QString& text) {
    QString s = stripQuotes(inlineText(text));
    s = chopOne(s, u"。；;，,");
    return s.trimmed();
}

// ---- JSON form

QString cleanJson(const QString& text) {
    // Used on single values taken from the JSON, not on the document itself. Every result is one
    // line without backticks, asterisks or hash signs.
    QString s = text.trimmed();
    s.remove(kFence);
    s = removeChars(s, u"`*#");
    s.replace(kSpaces, u" "_s);
    return s.trimmed();
}

QString replyText(const QJsonValue& v) {
    // A model may send a number or a list where text was asked for, so each JSON type gets a text
    // form: 12 becomes "12", and arrays and objects become compact JSON. Null and missing keys
    // become the empty string, so callers need just one test for both.
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: return QString::number(v.toDouble(), 'g', 15);
    case QJsonValue::Bool: return v.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default: return QString();
    }
}

QStringList listOf(const QJsonValue& v) {
    QStringList out;
    // An array gives one entry per element and its elements are not split further. Any other value
    // is read as a single text and cut at the separators, so a poem or keyword list sent as one
    // string still works.
    if (v.isArray()) {
        for (const QJsonValue& item : v.toArray()) {
            const QString c = cleanJson(replyText(item));
            if (!c.isEmpty()) out << c;
        }
        return out;
    }
    const QString whole = cleanJson(replyText(v));
    if (whole.isEmpty()) return out;
    for (const QString& piece : whole.split(kJsonListSplit)) {
        const QString c = cleanJson(piece);
        if (!c.isEmpty()) out << c;
    }
    return out;
}

FortuneAiSign withSafeStep(const FortuneAiSign& sign, const Fortune& fortune, const QDate& date) {
    // Used for stored readings, whose step may have been saved under other rules. A step that
    // passes leaves the sign unchanged.
    if (isReasonableStep(sign.do_)) return sign;
    return sign.withDo(fallbackStepFor(fortune, date));
}

// The segment names under 【输出】 are what kMarker recognises; a segment added or renamed here also
// needs a change there and in parseSegmentedSign. The lengths asked for are tighter than those the
// code enforces: a step of 14 to 22 characters is requested and 8 to 30 accepted, so small
// overruns do not cost a retry. Empty strings become blank lines when systemPrompt joins the list.
const QStringList kSystemLines = {
    u"你是 Tovra 手账 App「每日打卡」里的签房先生。这份工作不是算命，是替一个二十多岁的年轻人把今天抽到的这张签读给他听：签已经抽好了，你只写「解」。"_s,
    u""_s,
    u"【你能看到的】"_s,
    u"日期、星期、农历与节气/节日、连续打卡天数、今天抽到的签（等级 / 签类 / 原有签题与签文）、今天翻开的卡面类别。"_s,
    u"你看不到这个人的姓名、性别、职业、位置和聊天记录，也不要假装知道。信息里没有的事，不要编。"_s,
    u""_s,
    u"【怎么写】"_s,
    u"1. 签题 4 到 6 字，白话、有动作感。不要「天赐良缘」「贵人相助」「时来运转」这类套话，也不要出现人名、地名、品牌名。"_s,
    u"2. 两句七言，像旧签纸上的那两句：可对仗可不对，写眼前的景象或动作，不写命运，不用生僻字，不追求押韵。"_s,
    u"3. 读签 70 到 110 字，两到三句。第一句写今天容易被注意到的具体状态（注意力、说话节奏、身体信号、手上正在做的那件事）；第二句写这个状态从哪来；第三句写今天怎么做。标准只有一条：这句话换成任何一天、任何人都成立，就重写。给了「切口」就只从那个切口写，别把别的方向也捎上。"_s,
    u"4. 三个关键词，每个 2 到 4 字，是今天要留意的三个方向。要具体（「先发初稿」「少解释」「按时吃」），不要形容词堆砌（「温柔」「坚定」「从容」）。"_s,
    u"5. 「do」就是签面上那条「今日一小步」。必须是十分钟内能做完、做完能核对的一件具体动作：动词开头，写清楚做哪样东西、几件，14 到 22 字。只能用手边常见的东西（桌面、杯子、手机、纸笔、衣服、鞋、垃圾袋）或身体动作（喝水、起身、洗脸、深呼吸）。像「把桌上那三个杯子洗掉」「把鞋柜里最外面的两双鞋摆正」。不要假设身边有别人，不要写需要联系谁、等人回话、去某个地方、买东西、预约、取快递的任务；不要出现妈妈、爸爸、家人、同事、朋友、老板、老师、同学、快递、外卖、商家、医院、公司、学校、超市、餐厅这些对象。也不要用「整理一下」「调整心态」「多陪陪家人」「早点休息」这类没有落点的方向。"_s,
    u"6. 一句「忌」12 字以内，动词开头，今天做得到。不要「行善积德」「静待时机」这种落不了地的。"_s,
    u"7. 签纸背面一句 20 到 36 字，用来收尾，语气像夹在签里的一张手写便条，可以带一点旧时的说法。不要鸡汤，不要「加油」「相信自己」「未来可期」。"_s,
    u""_s,
    u"【底线】"_s,
    u"- 不预测具体事件：不说今天会遇到谁、会收到什么消息、会破财、会生病、会有桃花、会有面试结果。"_s,
    u"- 不宿命、不制造焦虑：凶签不是判决书，必须给出一个今天就能做的缓冲动作；吉签也不许诺结果。"_s,
    u"- 不做医疗、投资、法律判断：身体只给生活层面的建议（喝水、起身、早睡、吃热的）；钱只给记账、核对、克制消费的建议；不碰合同、诉讼、用药、诊断。"_s,
    u"- 不贴性格标签，不用「你最近压力有点大」「你是个敏感的人」这类谁都能套的话；不评判好坏，不比较别人。"_s,
    u"- 不出现 AI、模型、提示词、算法、运势分数、概率；不提 Tovra 以外的产品；不用 emoji、英文、Markdown、标题、序号；不要用引号把整段包起来。"_s,
    u"- 简体中文，口语但不油。允许一点旧时的市井味（且、不妨、莫、倒是），不要通篇文言，也不要网络热词。"_s,
    u""_s,
    u"【输出】"_s,
    u"严格按下面七段输出，每段以单独一行的 @@段名 开头，段名和顺序都不能改；不要 JSON、不要代码块、不要序号、不要前后解释。"_s,
    u"@@签题"_s,
    u"4到6字"_s,
    u"@@诗"_s,
    u"七字句"_s,
    u"七字句"_s,
    u"@@读签"_s,
    u"70到110字"_s,
    u"@@关键词"_s,
    u"2到4字、2到4字、2到4字"_s,
    u"@@今日一小步"_s,
    u"14到22字，十分钟内能做完的具体动作"_s,
    u"@@忌"_s,
    u"12字以内，动词开头"_s,
    u"@@便签"_s,
    u"20到36字"_s,
    u""_s,
    u"【例子·好】"_s,
    u"输入：上上签 · 事业签，连续打卡 12 天，周三，当日卡面「山野」，原签题「先手」。"_s,
    u"输出："_s,
    u"@@签题"_s,
    u"先递一句话"_s,
    u"@@诗"_s,
    u"案头积了三日的稿"_s,
    u"今日先发第一版"_s,
    u"@@读签"_s,
    u"你今天大概会把那封邮件改到第四遍。改到第三遍时，问题已经不在措辞，而在你还没决定要不要发。先把第一版发出去，附一句细节我再补，比继续磨更省力。"_s,
    u"@@关键词"_s,
    u"先发初版、少改两遍、留补的余地"_s,
    u"@@今日一小步"_s,
    u"把改到第三版的稿子发出去，附一句细节"_s,
    u"@@忌"_s,
    u"再改第四遍"_s,
    u"@@便签"_s,
    u"稿子怕的不是粗，是停在手里。"_s,
    u""_s,
    u"【例子·差，别这样写】"_s,
    u"「你是一个细心又敏感的人，今天贵人就藏在身边，午后会收到好消息，宜多行善事。」"_s,
    u"问题：贴标签、预测具体事件、没有可执行的落点。"_s,
    u""_s,
    u"【例子·差，「今日一小步」别这样写】"_s,
    u"「调整心态」「整理一下房间」「多陪家人」「给妈妈发一句今天到家了」——听着对，但十分钟里不知道从哪下手、做完也核对不了，或者要等别人回应。要换成「把沙发上三件衣服挂回衣柜」这种现在就能看见结果的动作。"_s,
    u""_s,
    u"如果信息里没有签类或卡面，就按等级写，不要编造当天发生了什么。"_s,
};

// Speaks of the angle given above it, so buildFortunePrompt has to add it after the angle line.
const QString kPromptClose =
    u"请按系统要求写这一支签的今日解。原有签题与签文只作基调参考，可以另起一个更贴今天的签题，但等级和签类不要改。「do」那一句请落到今天十分钟内真能做完的一件具体事上，写清楚对象和数量。这支签今天也会发给别人，请只从上面那个切口读，不要写成「谁都能用」的一段通用签文。"_s;

}  // namespace

// ---------------------------------------------------------------- record

OrderedJson FortuneAiSign::toJson() const {
    auto strings = [](const QStringList& list) {
        OrderedJson::Array a;
        for (const QString& s : list) a.emplace_back(s);
        return OrderedJson(std::move(a));
    };
    // The keys are the ones fromJson reads, so a stored sign goes back through the same parser.
    // The finished flag is not written; streamOrGenerate sets it again when it delivers a stored
    // sign.
    OrderedJson o = OrderedJson::object();
    o.insert(u"title"_s, title);
    o.insert(u"poem"_s, strings(poem));
    o.insert(u"read"_s, read);
    o.insert(u"keywords"_s, strings(keywords));
    o.insert(u"do"_s, do_);
    o.insert(u"dont"_s, dont);
    o.insert(u"note"_s, note);
    return o;
}

std::optional<FortuneAiSign> FortuneAiSign::fromJson(const QJsonObject& json) {
    FortuneAiSign s;
    s.title = cleanJson(replyText(json.value(u"title")));
    s.read = cleanJson(replyText(json.value(u"read")));
    // Title and reading are required, and a reading under 30 characters counts as broken. The test
    // comes before the cuts below; the other fields may be empty.
    if (s.title.isEmpty() || s.read.size() < 30) return std::nullopt;
    // Keeps up to three poem lines, whereas the segmented form keeps two.
    s.poem = listOf(json.value(u"poem")).mid(0, 3);
    s.keywords = listOf(json.value(u"keywords")).mid(0, 5);
    s.title = s.title.left(14);
    s.read = s.read.left(260);
    // Takes out these marks wherever they stand, not just at the end.
    s.do_ = removeChars(cleanJson(replyText(json.value(u"do"))), u"。；;");
    s.dont = removeChars(cleanJson(replyText(json.value(u"dont"))), u"。；;");
    s.note = cleanJson(replyText(json.value(u"note")));
    return s;
}

FortuneAiSign FortuneAiSign::withDo(const QString& step) const {
    // Works on a copy, so the sign it is called on stays as it was.
    FortuneAiSign s = *this;
    s.do_ = step;
    return s;
}

FortuneAiSign FortuneAiSign::withFinished() const {
    FortuneAiSign s = *this;
    // Marks the last delivery of a run; partial signs are handed over without it.
    s.finished = true;
    return s;
}

// ---------------------------------------------------------------- parsing

std::optional<FortuneAiSign> parseSegmentedSign(const QString& reply, bool partial) {
    QString text = reply;
    // The pair is replaced before the lone carriage return, or each Windows line ending would turn
    // into two line breaks.
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    text.remove(kFence);

    QString current;
    QHash<QString, QStringList> sections;
    // Names the sections that are followed by another heading and so can grow no more.
    QSet<QString> closed;
    // Lines before the first heading have no section to go to and are skipped, which drops any
    // introduction the model writes. A heading that appears twice adds to the same section.
    for (const QString& line : text.split(u'\n')) {
        const QRegularExpressionMatch m = kMarker.match(line.trimmed());
        if (m.hasMatch()) {
            // A section closes when the next heading arrives. 便签 comes last in the requested
            // order, so in a partial parse it normally stays open and its text is first seen in
            // the full parse.
            if (!current.isEmpty()) closed.insert(current);
            current = m.captured(1);
            QStringList& list = sections[current];
            const QString rest = m.captured(2).trimmed();
            if (!rest.isEmpty()) list << rest;
        } else if (!current.isEmpty()) {
            sections[current] << line;
        }
    }
    auto sectionText = [&](const QString& name) { return sections.value(name).join(u'\n').trimmed(); };
    // In a partial parse the short fields wait until their section is closed. Without this, a
    // reply that had reached "先发初版、少" would show 少 as a keyword. Title, poem and reading are
    // exempt and grow on screen.
    auto taken = [&](const QString& name) { return !partial || closed.contains(name); };

    FortuneAiSign s;
    s.title = titleOf(sectionText(u"签题"_s));
    s.read = inlineText(sectionText(u"读签"_s));
    s.poem = linesOf(sections.value(u"诗"_s));
    // A partial sign is worth showing once one of these three has text. The full parse is
    // stricter: it needs a title and at least 30 characters of reading, as in fromJson.
    if (s.title.isEmpty() && s.read.isEmpty() && s.poem.isEmpty()) return std::nullopt;
    if (!partial && (s.title.isEmpty() || s.read.size() < 30)) return std::nullopt;

    // Cuts come after the checks and bound what an overlong reply can put on the card.
    s.title = s.title.left(14);
    s.poem = s.poem.mid(0, 2);
    s.read = s.read.left(260);
    if (taken(u"关键词"_s)) s.keywords = splitList(sectionText(u"关键词"_s)).mid(0, 5);
    if (taken(u"今日一小步"_s)) s.do_ = actionOf(sectionText(u"今日一小步"_s));
    if (taken(u"忌"_s)) s.dont = removeChars(inlineText(sectionText(u"忌"_s)), u"。；;");
    if (taken(u"便签"_s)) s.note = inlineText(sectionText(u"便签"_s));
    return s;
}

std::optional<FortuneAiSign> parseAiSign(const QString& reply) {
    QString text = reply;
    text.remove(kFence);
    // Takes everything from the first opening brace to the last closing one, so words before or
    // after the object do no harm. The comparison also covers a missing closing brace, where close
    // is -1.
    const qsizetype open = text.indexOf(u'{');
    const qsizetype close = text.lastIndexOf(u'}');
    if (open < 0 || open >= close) return std::nullopt;
    QJsonParseError error;
    // Both braces are part of the slice, hence the + 1.
    const QJsonDocument doc = QJsonDocument::fromJson(text.mid(open, close - open + 1).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return FortuneAiSign::fromJson(doc.object());
}

// ---------------------------------------------------------------- the step

bool isReasonableStep(const QString& step) {
    // The patterns are static and so compiled once, on the first call. The first five reject a
    // step when they match anywhere in it; of the last three, the verb pattern must match, and at
    // least one of thing and body.
    static const QRegularExpression person = makeRx(
        u"妈妈|爸爸|父母|家人|同事|老板|领导|客户|朋友|对象|男朋友|女朋友|老公|老婆|孩子|宝宝|老师|同学|邻居|快递|外卖|客服|商家|医生|护士|那个人"_s);
    // Words may stand between the parts, so 回 is refused only when 话, 消息 or 信 follows somewhere
    // after it. "把桌面上三样东西放回原位" contains 回 and still passes this pattern.
    static const QRegularExpression contact = makeRx(
        u"打电话|发消息|发微信|回.*(话|消息|信)|联系|约.*(人|会)|邀请|告诉|交给|递给|帮.*(做|拿|带|买)|替.*(做|决定|拿)"_s);
    static const QRegularExpression goingOut = makeRx(
        u"出门|下楼|散步|跑步|走路|遛|逛街|买菜|上班|上学|去趟|前往|到店|超市|商场|便利店|药店|医院|银行|餐厅|咖啡馆|健身房|公园|地铁|公交|打车|骑车"_s);
    static const QRegularExpression buying =
        makeRx(u"下单|购买|预约|挂号|缴费|转账|付款|充值|点外卖|取快递|寄快递|买一|买个"_s);
    static const QRegularExpression vague = makeRx(
        u"整理一下|收拾一下|调整|放松|休息|早点睡|多陪|想一想|思考|反思|感受|允许自己|照顾好自己|爱自己|断舍离|提升|成长|复盘|总结|计划|规划|保持|坚持|注意|留意|关注|享受|放空|发呆"_s);
    // A set of single characters tied to the start: only the first character of the step is
    // tested, and a longer verb counts through the character it begins with.
    static const QRegularExpression verb = makeRx(
        u"^[把给写列删洗擦收放关开倒换叠扔清数读抄贴设调截拍整挑拣选记查录打晾挂装拆扫拖浇喂称量剪撕折按点存传看听喝吃起站坐伸泡冲煮热切刷晒丢充拔插连断更确核对于翻锁摆归分标勾登备退取戴脱穿铺盖卷套抹捡拎提搬推拉挪移蹬踩踏踢弯腰抬头转身蹲跳深呼吸闭远眺]"_s);
    static const QRegularExpression thing = makeRx(
        u"桌|杯|水|手机|纸|笔|稿|文档|笔记|衣柜|衣|鞋|包|床|枕|被|书|电脑|键盘|充电|线|垃圾|地面|窗|门|冰箱|碗|盘|筷|勺|毛巾|牙刷|镜|钥匙|耳机|桌面|抽屉|柜|沙发|椅|墙|灯|开关|遥控|瓶|罐|袋|盒|箱|伞|眼镜|表|钱包|证|票|账本|日历|清单|截图|照片|文件|邮件|通知|缓存|相册|指甲|头发|脸|牙|手|脚|肩|腰|背|眼"_s);
    static const QRegularExpression body =
        makeRx(u"深呼吸|站起来|坐下|伸个懒腰|喝一口水|眨眨眼|洗把脸|刷牙|洗脸|洗手|闭眼|远眺|转肩|拉伸"_s);

    // Cleans a local copy for judging; the caller keeps the step as written, quotes and all.
    QString s = step.trimmed();
    s.remove(kListMark);
    s = removeChars(s, u"「『“”』」\"").trimmed();
    // Measured after the cleaning, so a list mark or quotes do not count. 整理一下房间 has 6 characters
    // and already fails here.
    if (s.size() < 8 || s.size() > 30) return false;
    for (const QRegularExpression* no : {&person, &contact, &goingOut, &buying, &vague})
        if (no->match(s).hasMatch()) return false;
    if (!verb.match(s).hasMatch()) return false;
    // "把鞋柜里最外面的两双鞋摆正" passes: 13 characters, no refused word, begins with 把 and names 鞋.
    // "把给妈妈的快递放到门口" names a thing too, but was refused earlier for 妈妈.
    return thing.match(s).hasMatch() || body.match(s).hasMatch();
}

QString fallbackStepFor(const Fortune& sign, const QDate& date) {
    // The sign's own step is preferred, provided it meets the same rules as the model's.
    const QString own = sign.step.value_or(QString()).trimmed();
    if (!own.isEmpty() && isReasonableStep(own)) return own;
    const int level = sign.levelIndex.value_or(0);
    // Computed from date and level alone, so the same sign shows the same step all day, however
    // often it is opened. A sum of 2140 over the 30 steps gives index 10, 把镜子上的水渍擦干净.
    const int n = date.year() + 7 * level + 31 * date.month() + date.day();
    const auto& steps = FortuneAi::fallbackSteps();
    // The second modulo keeps the index in range for a negative sum: -1 gives 29.
    return steps.at(((n % steps.size()) + steps.size()) % steps.size());
}

// ---------------------------------------------------------------- prompts

const QStringList& FortuneAi::angles() {
    // The hash picks by position, so adding, removing or reordering entries changes the angle
    // users get for a given day. Must not become empty, as its size is a divisor.
    static const QStringList list = {
        u"手上正在做的那件事"_s,
        u"注意力和专注"_s,
        u"说话的节奏、说什么不说什么"_s,
        u"身体的信号：睡、吃、坐太久"_s,
        u"桌上的物件和房间的样子"_s,
        u"时间和安排：先做哪件、拖哪件"_s,
        u"和人的来往：家人、同事、朋友"_s,
        u"钱和账目"_s,
        u"情绪的来处，不是情绪本身"_s,
    };
    return list;
}

const QStringList& FortuneAi::fallbackSteps() {
    // Entries are returned as they are, without passing through isReasonableStep, so a new one has
    // to be a small, concrete action by itself. The list must not become empty either.
    static const QStringList list = {
        u"把桌面上三样东西放回原位"_s,
        u"把手机里今天拍的三张截图删掉"_s,
        u"把杯子洗了倒扣在架子上"_s,
        u"把明天第一件事写在纸上折好"_s,
        u"给手机充上电放在桌角"_s,
        u"把衣柜最外面的两件衣服挂好"_s,
        u"把桌面上的充电线收进抽屉"_s,
        u"把垃圾袋系好放到门口"_s,
        u"把键盘表面的灰擦一遍"_s,
        u"把包里不用的票据丢掉"_s,
        u"把镜子上的水渍擦干净"_s,
        u"把明天要穿的衣服摆到椅背"_s,
        u"把冰箱里过期的一盒东西扔掉"_s,
        u"把书架上歪着的三本书扶正"_s,
        u"把鞋子摆齐鞋头朝外"_s,
        u"把水杯加满放到手边"_s,
        u"把窗户推开一条缝站一会儿"_s,
        u"把手机通知清空只留三条"_s,
        u"把桌角的纸张按大小叠好"_s,
        u"把充电线理顺用夹子固定"_s,
        u"把外套挂起来口袋掏空"_s,
        u"把桌面上的空瓶扔进回收袋"_s,
        u"把明天要带的钥匙放到门口"_s,
        u"把电脑桌面三个图标归档"_s,
        u"把耳机线擦一遍放回盒子"_s,
        u"把日历上今天的事划掉"_s,
        u"把一张纸对折写下三件待办"_s,
        u"把床边的东西归到一处"_s,
        u"把冰箱门上过期的贴纸撕掉"_s,
        u"把鞋柜里最外面的两双鞋摆正"_s,
    };
    return list;
}

// Ends with a line break after the last rule.
QString FortuneAi::systemPrompt() { return kSystemLines.join(u'\n') + u'\n'; }

QString fortuneAngleFor(const QDate& date, int level, const QString& userKey) {
    // The same user, day and level always give the same angle, while the user key lets two people
    // with the same sign be read from different sides. The text layout is part of the hash input,
    // so even padding the month with a zero would change the choices.
    const QString key = userKey + u'|' + QString::number(date.year()) + u'-' + QString::number(date.month()) + u'-' +
                        QString::number(date.day()) + u'|' + QString::number(level);
    const auto& list = FortuneAi::angles();
    return list.at(qsizetype(FortuneDetail::_fortuneHash(key) % quint32(list.size())));
}

QString buildFortunePrompt(const FortunePromptInput& in) {
    // An optional fact that is absent or empty gets no line at all, which fits the system prompt's
    // rule not to invent what is missing.
    auto given = [](const std::optional<QString>& s) { return s && !s->isEmpty(); };
    QStringList lines;
    lines << u"日期："_s + QString::number(in.date.year()) + u" 年 "_s + QString::number(in.date.month()) + u" 月 "_s +
                 QString::number(in.date.day()) + u" 日，"_s + in.weekday;
    if (given(in.lunar)) lines << u"农历："_s + *in.lunar;
    if (given(in.festival)) lines << u"节日："_s + *in.festival;
    if (given(in.term)) lines << u"节气："_s + *in.term;
    lines << u"连续打卡："_s + QString::number(in.streak) + u" 天"_s;
    lines << u"今天抽到的签："_s + in.levelName + u" · "_s + in.kindLabel;
    lines << u"原有签题："_s + in.title;
    lines << u"原有签文："_s + in.text;
    lines << u"原有宜："_s + in.yi + u"；原有忌："_s + in.ji;
    if (given(in.cardName)) lines << u"今天翻开的卡面类别："_s + *in.cardName;
    if (!in.angle.isEmpty()) lines << u"今天这个人要从这个切口读："_s + in.angle;
    lines << QString();
    lines << kPromptClose;
    return lines.join(u'\n');
}

QString FortuneAi::cacheKey(const Fortune& sign, const QDate& date, const QString& userKey) {
    // A user key of nothing but spaces counts as none, and the key then ends with the level. Level
    // 2 and user u1 give the prefix, the day, then _2_u1. A sign without a level is filed under 0.
    const QString user = userKey.trimmed();
    return u"tovra_fortune_ai_"_s + date.toString(u"yyyy-MM-dd"_s) + u'_' +
           QString::number(sign.levelIndex.value_or(0)) + (user.isEmpty() ? QString() : u'_' + user);
}

// ---------------------------------------------------------------- the stream

namespace {

int g_fortuneAiRunning = 0;

// Raises the count while it exists. It lives in the coroutine's frame, so each way out lowers the
// count again: a normal return, an exception, or the frame being destroyed while suspended.
// Copying is disabled because a copy would lower the count twice.
struct FortuneAiRunning {
    FortuneAiRunning() { ++g_fortuneAiRunning; }
    ~FortuneAiRunning() { --g_fortuneAiRunning; }
    FortuneAiRunning(const FortuneAiRunning&) = delete;
    FortuneAiRunning& operator=(const FortuneAiRunning&) = delete;
};

}  // namespace

int FortuneAi::running() { return g_fortuneAiRunning; }

// Request and sink are taken by value, since the coroutine outlives the call that started it; the
// fortune reference below points into its own copy. The sink may run many times with partial
// signs, and at most once with a finished one. If both attempts fail, no finished sign comes.
QCoro::Task<> FortuneAi::streamOrGenerate(FortuneAiRequest request, FortuneSignSink onSign) {
    const FortuneAiRunning counted;
    const Fortune& fortune = request.fortune;
    // Read once, so a run that passes midnight still files its result under the day it was asked
    // for.
    const QDate date = request.now.date();
    const QString key = cacheKey(fortune, date, request.userKey);

    // A stored text that is no longer valid JSON, or that fromJson turns down, falls through to a
    // new request and is overwritten when that succeeds.
    if (const std::optional<QString> cached = Prefs::getString(key)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(cached->toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isObject()) {
            if (const auto sign = FortuneAiSign::fromJson(doc.object())) {
                // An old step is held to today's rules again.
                onSign(withSafeStep(*sign, fortune, date).withFinished());
                co_return;
            }
        }
    }

    const int level = fortune.levelIndex.value_or(0);
    FortunePromptInput in;
    in.angle = fortuneAngleFor(date, level, request.userKey);
    in.title = fortune.title;
    in.text = fortune.text;
    in.yi = fortune.yi;
    in.ji = fortune.ji;
    in.cardName = request.cardName;
    in.date = date;
    in.festival = request.festival;
    in.kindLabel = fortuneKindLabel(fortune.kind);
    in.levelName = fortune.level;
    in.lunar = request.lunar;
    in.streak = request.streak;
    in.term = request.term;
    in.weekday = request.weekday;
    const QString prompt = buildFortunePrompt(in);
    const std::optional<QString> system = systemPrompt();

    // Each attempt gets its own state, so text from a broken stream never mixes with the retry. It
    // is shared because the sink is moved into the service call while this coroutine still needs
    // the buffer afterwards.
    struct Attempt {
        QString buffer;
        std::optional<qint64> lastDelivered;
        bool cancelled = false;
    };
    // Two tries in all. A failed call waits before the second one; a reply that cannot be parsed
    // is asked for again at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto st = std::make_shared<Attempt>();
        AiChunkSink sink = [st, onSign](const QString& chunk) -> bool {
            if (st->cancelled) return false;
            if (chunk.isEmpty()) return true;
            st->buffer += chunk;
            // The whole buffer is parsed each time, because a heading or sentence may be split
            // between chunks.
            const std::optional<FortuneAiSign> partial = parseSegmentedSign(st->buffer, true);
            if (!partial) return true;
            const qint64 now = Clock::nowMs();
            if (st->lastDelivered) {
                // A clock set back counts as time passed, so readings never stall.
                const qint64 since = now - *st->lastDelivered;
                // A skipped delivery loses nothing: the next one is built from the full buffer,
                // and the finished sign is sent outside this limit. The first partial sign goes
                // out without waiting.
                if (since >= 0 && since < kThrottleMs) return true;
            }
            st->lastDelivered = now;
            // The receiver stops the run by returning false. The flag is passed on to the service
            // and is checked again after the call ends.
            if (!onSign(*partial)) st->cancelled = true;
            return !st->cancelled;
        };

        bool failed = false;
        try {
            OrderedJson::Array messages{AiService::message(u"user"_s, prompt)};
            QCoro::Task<> call = AiService::stream(std::move(messages), system, std::move(sink), kMaxTokens, kTemperature);
            co_await std::move(call);
        } catch (...) {
            // C++ does not allow co_await inside a catch handler, so the failure is noted here and
            // the wait before the retry happens below.
            failed = true;
        }
        // Tested before the failure flag, as a stopped stream may also end in an exception. A
        // receiver that has stopped gets no retry and no further sign, and nothing is stored.
        if (st->cancelled) co_return;
        if (failed) {
            if (attempt > 0) co_return;
            co_await QCoro::sleepFor(std::chrono::milliseconds(kRetryMs));
            continue;
        }

        // The strict parse of the full text: it closes the last section and applies the length
        // rule. JSON is tried when the headings are absent or the segments fall short.
        std::optional<FortuneAiSign> final = parseSegmentedSign(st->buffer);
        if (!final) final = parseAiSign(st->buffer);
        if (!final) continue;
        // Replaced before storing, so the saved reading already carries the step that is shown.
        if (!isReasonableStep(final->do_)) final = final->withDo(fallbackStepFor(fortune, date));
        const QString stored = final->toJson().toJsonString();
        QCoro::Task<bool> write = Prefs::setString(key, stored);
        // Stored before the last delivery, so a receiver that reacts by asking again finds the
        // saved copy. The write's result is not looked at: a failed write still delivers the sign
        // and just means a new request next time.
        co_await std::move(write);
        onSign(final->withFinished());
        co_return;
    }
}
