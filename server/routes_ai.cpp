// The scripted AI gateway: an optional stand-in for the real model, so the
// assistant's flows run under `make run` and in end-to-end tests. It speaks
// the gateway's wire format (an event stream or one JSON completion) and
// answers from a small script keyed on the request's system text and the
// user's last message. Every reply says that it comes from the local
// development stand-in; none of it is a model's answer.
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include "server_core.h"
#include "toolkit/clock.h"

namespace devserver {

namespace {

// Turns a chat request into one scripted text and wraps it in one of two reply formats. The route
// reduces the body to an AiAsk, scriptedReply picks a branch by marker phrases in the system text,
// and the finished string goes out whole or cut into stream events, so both formats carry the same
// words. Nothing is remembered between requests: the word games learn what was already played from
// the user's text alone.
const QString kStandIn = QStringLiteral("本地开发替身");

// readAsk resets user and image together, so a picture from an earlier turn does not count for the
// current one. The defaults stand for a body without messages.
struct AiAsk {
    QString system;
    QString user;  // the text of the last user message
    bool image = false;
    bool stream = false;
};

AiAsk readAsk(const QJsonObject& body) {
    AiAsk ask;
    ask.stream = body.value(QLatin1String("stream")).toBool();
    const QJsonArray messages = body.value(QLatin1String("messages")).toArray();
    // Later messages win: a second system text replaces the first, and each user message starts
    // from empty. Other roles are passed over.
    for (const QJsonValue& v : messages) {
        const QJsonObject m = v.toObject();
        const QString role = m.value(QLatin1String("role")).toString();
        const QJsonValue content = m.value(QLatin1String("content"));
        if (role == QLatin1String("system")) {
            ask.system = content.toString();
            continue;
        }
        if (role != QLatin1String("user")) continue;
        ask.user.clear();
        ask.image = false;
        // Content is either a plain string or an array of typed parts. Text parts are joined
        // without a separator, and an image_url part only sets the flag; its data is not looked
        // at. Null or another shape reads as an empty array and leaves the text empty.
        if (content.isString()) {
            ask.user = content.toString();
            continue;
        }
        for (const QJsonValue& part : content.toArray()) {
            const QJsonObject p = part.toObject();
            if (p.value(QLatin1String("type")).toString() == QLatin1String("text"))
                ask.user += p.value(QLatin1String("text")).toString();
            else if (p.value(QLatin1String("type")).toString() == QLatin1String("image_url"))
                ask.image = true;
        }
    }
    ask.user = ask.user.trimmed();
    return ask;
}

QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// The text between the first "「" after `after` and the next "」".
QString quoted(const QString& text, const QString& after = {}) {
    // A marker that does not occur gives an empty result instead of a search from the start, which
    // could return an unrelated quote.
    const qsizetype from = after.isEmpty() ? 0 : text.indexOf(after);
    if (from < 0) return {};
    const qsizetype open = text.indexOf(u'「', from);
    const qsizetype close = open < 0 ? -1 : text.indexOf(u'」', open + 1);
    // In 「月」 open is 0 and close is 2, so mid(1, 1) gives 月. A missing bracket and an empty pair
    // both come back as an empty string.
    return open < 0 || close < 0 ? QString() : text.mid(open + 1, close - open - 1);
}

QString nowText() { return Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

// ---- the reviewer of good deeds

QString deedVerdict(const AiAsk& ask) {
    static const QRegularExpression helpful(QStringLiteral("帮|捐|志愿|照顾|扶|让座|送|救|陪"));
    // An image passes without any text; otherwise one listed word anywhere is enough. 给老人让座 passes
    // through 让座, while 今天很开心 gets the question back.
    const bool pass = ask.image || ask.user.contains(helpful);
    const QString reply = pass ? QStringLiteral("（%1）这件事帮到了别人，按脚本算通过。").arg(kStandIn)
                               : QStringLiteral("（%1）脚本没看到帮到别人的具体行为，说说你帮了谁、做了什么？").arg(kStandIn);
    return compact({{QStringLiteral("pass"), pass}, {QStringLiteral("reply"), reply}});
}

// ---- the ledger's receipt reader

QString receiptEntries() {
    const QJsonObject entry{{QStringLiteral("kind"), QStringLiteral("expense")},
                            {QStringLiteral("amount"), 23.5},
                            {QStringLiteral("category"), QStringLiteral("餐饮")},
                            {QStringLiteral("note"), kStandIn + QStringLiteral("示例")},
                            {QStringLiteral("at"), nowText()},
                            {QStringLiteral("confidence"), 0.9}};
    return compact({{QStringLiteral("entries"), QJsonArray{entry}}});
}

// ---- the word games

QString poemLine(const AiAsk& ask) {
    static const char16_t* const lines[][3] = {
        {u"床前明月光", u"李白", u"静夜思"},         {u"春眠不觉晓", u"孟浩然", u"春晓"},
        {u"海上生明月", u"张九龄", u"望月怀远"},     {u"白日依山尽", u"王之涣", u"登鹳雀楼"},
        {u"野火烧不尽", u"白居易", u"赋得古原草送别"}, {u"花落知多少", u"孟浩然", u"春晓"},
        {u"独在异乡为异客", u"王维", u"九月九日忆山东兄弟"}, {u"红豆生南国", u"王维", u"相思"},
        {u"千山鸟飞绝", u"柳宗元", u"江雪"},         {u"春风又绿江南岸", u"王安石", u"泊船瓜洲"},
    };
    const QString character = quoted(ask.user);
    for (const auto& l : lines) {
        const QString line = QString::fromUtf16(l[0]);
        // Every string contains the empty one, so without the first check a request with no 「」
        // would match the first row. A line counts as used when the user's text has it followed by
        // ； or 。: for 「月」 the answer is 床前明月光, and once 床前明月光； is in the text it is 海上生明月.
        if (!character.isEmpty() && line.contains(character) && !ask.user.contains(line + u'；') &&
            !ask.user.contains(line + u'。'))
            return line + u'｜' + QString::fromUtf16(l[1]) + u'｜' + QString::fromUtf16(l[2]) + QStringLiteral("（%1）").arg(kStandIn);
    }
    return QStringLiteral("%1的脚本里没有含「%2」的诗句。").arg(kStandIn, character);
}

QString idiomFor(const AiAsk& ask) {
    // Mostly a chain, where the last character of one idiom opens the next, so a game can run for
    // several turns. The order also decides which of two idioms with the same first character is
    // offered first.
    static const char16_t* const idioms[] = {u"一心一意", u"意气风发", u"发奋图强", u"强人所难", u"难能可贵",
                                             u"贵在坚持", u"持之以恒", u"恒河沙数", u"数不胜数", u"数一数二",
                                             u"二话不说", u"说三道四", u"四面八方", u"方兴未艾", u"爱不释手"};
    const QString first = quoted(ask.user, QStringLiteral("首字必须是"));
    for (const char16_t* i : idioms) {
        const QString idiom = QString::fromUtf16(i);
        // The empty check keeps startsWith from accepting the first idiom when no character was
        // given. For 数 the answer is 数不胜数, then 数一数二 once the first appears in the text.
        if (!first.isEmpty() && idiom.startsWith(first) && !ask.user.contains(idiom)) return idiom;
    }
    return QStringLiteral("%1没有合适的词。").arg(kStandIn);
}

QString verdictOf(bool yes) {
    return yes ? QStringLiteral("是（%1只看格式）").arg(kStandIn) : QStringLiteral("否（%1只看格式）").arg(kStandIn);
}

// ---- the chat

QString chatReply(const AiAsk& ask) {
    static const QRegularExpression money(QStringLiteral("(\\d+(?:\\.\\d{1,2})?)\\s*(?:块|元)"));
    static const QRegularExpression day(QStringLiteral("(\\d{1,2})\\s*月\\s*(\\d{1,2})\\s*日"));
    static const QRegularExpression food(QStringLiteral("饭|餐|咖啡|奶茶|吃|早点|夜宵"));
    static const QRegularExpression task(QStringLiteral("待办|提醒|任务"));
    const QString lead = QStringLiteral("（%1的脚本回复）").arg(kStandIn);
    const QString u = ask.user;

    auto entry = [](double amount, const QString& category, const QString& note) {
        return QJsonObject{{QStringLiteral("kind"), QStringLiteral("expense")},
                           {QStringLiteral("amount"), amount},
                           {QStringLiteral("category"), category},
                           {QStringLiteral("note"), note},
                           {QStringLiteral("at"), nowText()}};
    };
    auto ledgerBlock = [](const QJsonArray& entries) {
        return QStringLiteral("```ledger\n") + compact({{QStringLiteral("entries"), entries}}) + QStringLiteral("\n```");
    };
    auto todoLine = [](const QString& title) {
        return QStringLiteral("[[TODO]]") +
               compact({{QStringLiteral("title"), title},
                        {QStringLiteral("kind"), QStringLiteral("quick")},
                        {QStringLiteral("at"), QJsonValue()},
                        {QStringLiteral("category"), QStringLiteral("生活")},
                        {QStringLiteral("days"), QJsonArray()},
                        {QStringLiteral("time"), QStringLiteral("20:00")},
                        {QStringLiteral("note"), QString()},
                        {QStringLiteral("subtasks"), QJsonArray()}});
    };

    // The first branch that fits returns, so their order settles messages that fit several: 提醒我记
    // 20 元 has a task word and an amount, and becomes a ledger draft because money is tried before
    // tasks.
    if (u.contains(QStringLiteral("演示"))) {
        return lead + QStringLiteral("演示一次：两笔账和一条待办，确认后才会记下。\n") + todoLine(QStringLiteral("给绿萝浇水")) +
               u'\n' +
               ledgerBlock({entry(18.5, QStringLiteral("餐饮"), QStringLiteral("咖啡")),
                            entry(6, QStringLiteral("交通"), QStringLiteral("地铁"))});
    }
    const QRegularExpressionMatch m = money.match(u);
    if (m.hasMatch() && u.contains(u'记')) {
        const double amount = m.captured(1).toDouble();
        // The words before the amount become the note: 午饭 35 块，记一下 gives the note 午饭, and 饭
        // selects 餐饮. An empty or overlong note is replaced by a fixed one, not cut.
        QString note = u.left(m.capturedStart()).trimmed();
        note.remove(QRegularExpression(QStringLiteral("[，,。\\s]")));
        if (note.isEmpty() || note.size() > 10) note = QStringLiteral("一笔支出");
        const QString category = u.contains(food) ? QStringLiteral("餐饮") : QStringLiteral("其他");
        // The sentence shows the amount as typed, the draft holds a number: 35.50 stays 35.50 here
        // and is 35.5 in the JSON.
        return lead + QStringLiteral("帮你拟了一笔%1：%2 元。\n").arg(category, m.captured(1)) +
               ledgerBlock({entry(amount, category, note)});
    }
    const QRegularExpressionMatch d = day.match(u);
    if (d.hasMatch() && u.contains(QRegularExpression(QStringLiteral("生日|纪念日|倒数")))) {
        const QDate today = Clock::today();
        // The message names no year, so this year is tried first and a past day moves on by one;
        // today itself stays. On 10 December, 12 月 5 日 lands in next year and 12 月 25 日 in this
        // one.
        QDate next(today.year(), d.captured(1).toInt(), d.captured(2).toInt());
        if (next.isValid() && next < today) next = next.addYears(1);
        // A day the calendar lacks, such as 2 月 30 日, makes an invalid QDate; the message then
        // goes on to the task check and the general reply.
        if (next.isValid()) {
            const bool birthday = u.contains(QStringLiteral("生日"));
            return lead + QStringLiteral("帮你拟了一个倒数日。\n[[CAL]]") +
                   compact({{QStringLiteral("title"), birthday ? QStringLiteral("生日") : QStringLiteral("倒数日")},
                            {QStringLiteral("date"), next.toString(Qt::ISODate)},
                            {QStringLiteral("kind"), QStringLiteral("countdown")},
                            {QStringLiteral("yearly"), birthday},
                            {QStringLiteral("note"), QString()}});
        }
    }
    if (u.contains(task)) {
        QString title = u;
        // Strips request words at the start, repeated ones included, and 待办, 任务 and punctuation
        // anywhere. 帮我加个待办，买牛奶 leaves 买牛奶; if nothing is left, the fixed title steps in.
        title.remove(QRegularExpression(QStringLiteral("^(请|帮我|提醒我|加个|加一条|记个)+|待办|任务|[，,。]")));
        title = title.trimmed().left(30);
        if (title.isEmpty()) title = QStringLiteral("新的待办");
        return lead + QStringLiteral("帮你拟了一条待办。\n") + todoLine(title);
    }
    return lead + QStringLiteral("这里没有连接真正的 AI 服务，你刚才说的是：「%1」。\n可以试试「午饭 35 块，记一下」「记个 12 月 5 日的生日」"
                                 "「提醒我给绿萝浇水」或「演示」，看看草稿怎么确认。")
                      .arg(u.left(60));
}

QString scriptedReply(const AiAsk& ask) {
    // These phrases must stay in step with the system texts the assistant sends: a text that loses
    // its phrase gets the fixed closing reply. The first match wins.
    const QString& s = ask.system;
    if (s.contains(QStringLiteral("好事审核员"))) return deedVerdict(ask);
    if (s.contains(QStringLiteral("账单 OCR"))) return receiptEntries();
    if (s.contains(QStringLiteral("古诗词行家"))) return poemLine(ask);
    // Judges length only: 床前明月光 has five characters and passes, 静夜思 has three and does not.
    if (s.contains(QStringLiteral("古诗词编辑"))) return verdictOf(quoted(ask.user).size() >= 5);
    if (s.contains(QStringLiteral("成语接龙"))) return idiomFor(ask);
    if (s.contains(QStringLiteral("成语词典"))) {
        static const QRegularExpression four(QStringLiteral("^[\u4e00-\u9fa5]{4}$"));
        return verdictOf(four.match(quoted(ask.user)).hasMatch());
    }
    if (s.contains(QStringLiteral("【性格】"))) return chatReply(ask);
    return QStringLiteral("（%1）这里没有连接真正的 AI 服务，这是一段固定的示例文字。").arg(kStandIn);
}

QJsonObject chunkJson(const QString& delta, bool last) {
    return {{QStringLiteral("id"), QStringLiteral("standin")},
            {QStringLiteral("object"), QStringLiteral("chat.completion.chunk")},
            {QStringLiteral("choices"),
             QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                    {QStringLiteral("delta"), QJsonObject{{QStringLiteral("content"), delta}}},
                                    {QStringLiteral("finish_reason"), last ? QJsonValue(QStringLiteral("stop")) : QJsonValue()}}}}};
}

}  // namespace

QByteArray scriptedEventStream(const QString& reply) {
    QByteArray body;
    constexpr int kPiece = 8;
    // A reply of 20 characters gives pieces of 8, 8 and 4, the third being last because 16 + 8
    // reaches 20. With 16 characters the second is last, so no empty piece follows. An empty reply
    // would yield only the closing event.
    for (qsizetype at = 0; at < reply.size(); at += kPiece) {
        const bool last = at + kPiece >= reply.size();
        // The blank line ends the event. Compact JSON has no raw line breaks, so each event fits
        // on its one data line.
        body += "data: " + QJsonDocument(chunkJson(reply.mid(at, kPiece), last)).toJson(QJsonDocument::Compact) + "\n\n";
    }
    body += "data: [DONE]\n\n";
    return body;
}

void addAiGatewayRoutes(Server& s) {
    s.add("POST", QStringLiteral("/plenkapi/api/ai"), Access::Public, [](Ctx& c) {
        const AiAsk ask = readAsk(c.body);
        const QString reply = scriptedReply(ask);
        if (ask.stream) {
            Reply r;
            r.body = scriptedEventStream(reply);
            r.mime = "text/event-stream; charset=utf-8";
            return r;
        }
        return json({{QStringLiteral("id"), QStringLiteral("standin")},
                     {QStringLiteral("object"), QStringLiteral("chat.completion")},
                     {QStringLiteral("choices"),
                      QJsonArray{QJsonObject{
                          {QStringLiteral("index"), 0},
                          {QStringLiteral("message"),
                           QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), reply}}},
                          {QStringLiteral("finish_reason"), QStringLiteral("stop")}}}}});
    }, kMediaBody);
}

}  // namespace devserver
