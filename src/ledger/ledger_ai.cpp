/*
 * Builds the prompts for two AiService requests, a month analysis and a receipt scan, and turns
 * model text back into ledger drafts. For the analysis, contextFor() writes the figures as lines
 * of text, analyzePrompt() puts the task in front and analyze() returns the answer unparsed. For
 * receipts, parseReceipt() sends text and image and hands the answer to parseDrafts(), which
 * parseReply() also uses for JSON inside a chat reply. parseDrafts() skips items without a usable
 * amount and fills other gaps with defaults. Drafts are only returned here; nothing is booked.
 */
#include "ledger/ledger_ai.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "assistant/ai_service.h"
#include "ledger/ledger_dates.h"
#include "ledger/ledger_money.h"
#include "ledger/ledger_overview.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

namespace {

QString money(qint64 cents) { return ledgerMoney(cents); }

QString kindWord(LedgerKind k) { return k == LedgerKind::expense ? u"支出"_s : u"收入"_s; }

// The kind in brackets lets the model tell apart an expense and an income category of the same
// name. Inactive categories are not offered, though resolveCategory() still matches them if they
// are in its list.
QString activeCategoryList(const QList<LedgerCategory>& categories) {
    QStringList items;
    for (const auto& c : categories)
        if (c.active) items.append(c.name + u'(' + kindWord(c.kind) + u')');
    return items.join(u"、"_s);
}

// a / b rounded to the nearest integer, halves away from zero (b > 0).
qint64 divRound(qint64 a, qint64 b) {
    // Whole-number arithmetic, adding half of b before dividing: 1000 / 30 gives 2030 / 60 = 33,
    // and -5 / 2 gives 12 / 4 = 3, then -3.
    const qint64 q = (2 * (a < 0 ? -a : a) + b) / (2 * b);
    return a < 0 ? -q : q;
}

// The text form of a JSON value as the answer gave it; empty for null.
QString textOf(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    if (v.isBool()) return v.toBool() ? u"true"_s : u"false"_s;
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The bound keeps the cast to qint64 in range. Fractions take the 17-digit form below, so
        // 0.1 reads 0.10000000000000001.
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15) return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return {};
}

// The keys are alternatives in order of preference. A null counts as absent and the search goes
// on, but an empty string counts as present and ends it.
QJsonValue firstPresent(const QJsonObject& o, std::initializer_list<const char16_t*> keys) {
    for (const char16_t* k : keys) {
        const QJsonValue v = o.value(QString::fromUtf16(k));
        if (!v.isUndefined() && !v.isNull()) return v;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// A number, or a text reduced to its digits and points; a minus before the
// first digit keeps the text negative ("-5" is no refund of 5).
std::optional<double> numberOf(const QJsonValue& v) {
    if (v.isDouble()) return v.toDouble();
    if (!v.isString()) return std::nullopt;
    QString digits;
    bool negative = false;
    for (QChar c : v.toString()) {
        const bool digit = c >= u'0' && c <= u'9';
        // A minus counts only while no digit or point has been kept: "¥-18.50" gives -18.5, while
        // the dash in "18-50" is dropped and gives 1850.
        if (digits.isEmpty() && (c == u'-' || c == u'−')) negative = true;
        if (digit || c == u'.') digits.append(c);
    }
    bool ok = false;
    // Text with no digits, or with two points such as "1.2.3", fails here and gives no value.
    const double d = digits.toDouble(&ok);
    if (!ok) return std::nullopt;
    return negative ? -d : d;
}

QDateTime localAt(const QDate& day, int hour, int minute) {
    if (!day.isValid()) return {};
    // Counting seconds from midnight lets fields past their range carry over, where a QTime would
    // be invalid: 25:70 becomes 02:10 on the next day.
    QDateTime t(day, QTime(0, 0));
    return t.addSecs(qint64(hour) * 3600 + qint64(minute) * 60);
}

}  // namespace

// Only category, kind and time can be replaced; amount, note, label and confidence stay as they
// were read.
LedgerDraft LedgerDraft::copyWith(const Changes& c) const {
    LedgerDraft d = *this;
    if (c.categoryId) d.categoryId = *c.categoryId;
    if (c.kind) d.kind = *c.kind;
    if (c.occurredAt) d.occurredAt = *c.occurredAt;
    return d;
}

// The totals come from summary, and the listed entries from recent; monthEntries is only tested
// for being empty.
QString LedgerAi::contextFor(const QList<LedgerCategoryBudget>& budgets, const QList<LedgerCategory>& categories,
                             const QList<LedgerEntry>& monthEntries, const QString& monthKey,
                             const std::optional<QDateTime>& now, const LedgerPlan& plan, const QList<LedgerEntry>& recent,
                             const LedgerSummary& summary) {
    const QDateTime at = now.value_or(Clock::now());
    QString out;
    auto line = [&out](const QString& s) { out += s + u'\n'; };
    line(u"当前月份："_s + LedgerDates::monthLabel(monthKey));
    line(u"本月支出 "_s + money(summary.expense) + u"，收入 "_s + money(summary.income) + u"，结余 "_s +
         money(summary.income - summary.expense) + u"；共 "_s + QString::number(summary.count) + u" 笔。"_s);
    if (plan.budget < 1) {
        line(u"本月还没有设置总预算。"_s);
    } else {
        // Turns negative once spending passes the budget, and the daily figure with it. With
        // 300000 cents budgeted, 240000 spent and 12 days left, 60000 remain, or 5000 a day.
        const qint64 remaining = summary.budget < 1 ? 0 : summary.budget - summary.expense;
        // Used as the divisor in divRound(), so it has to be at least 1.
        const int days = LedgerOverview::budgetDaysLeft(monthKey, at);
        line(u"总预算 "_s + money(plan.budget) + u"，已用 "_s + money(summary.expense) + u"，剩余 "_s + money(remaining) +
             u"，本月还剩 "_s + QString::number(days) + u" 天，日均可用 "_s + money(divRound(remaining, days)) + u"。"_s);
    }
    if (plan.income > 0)
        line(u"收入目标 "_s + money(plan.income) + u"，完成度 "_s +
             QString::number(qint64(std::llround(summary.incomeProgress() * 100))) + u"%。"_s);
    if (!budgets.isEmpty()) {
        line(u"分类预算执行："_s);
        for (const auto& b : budgets) {
            QString s = u"- "_s + b.category.name + u"：已用 "_s + money(b.spent) + u" / 预算 "_s + money(b.budget);
            if (b.spent > b.budget) s += u"（已超支 "_s + money(b.spent - b.budget) + u"）"_s;
            line(s);
        }
    }
    line(u"可用分类："_s + activeCategoryList(categories));
    if (!monthEntries.isEmpty() && !summary.byCategory.isEmpty()) {
        // byCategory maps a category id to its cents; the pairs are copied to a list because a
        // hash cannot be sorted.
        QList<std::pair<QString, qint64>> items(summary.byCategory.keyValueBegin(), summary.byCategory.keyValueEnd());
        // Equal amounts keep a fixed order, not the hash's.
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        QStringList parts;
        // Only the five largest are sent. An id missing from categories is shown under the general
        // name set here.
        for (qsizetype i = 0; i < items.size() && i < 5; ++i) {
            QString name = u"其他"_s;
            for (const auto& c : categories)
                if (c.id == items[i].first) {
                    name = c.name;
                    break;
                }
            parts.append(name + u' ' + money(items[i].second));
        }
        line(u"本月支出分类："_s + parts.join(u"、"_s) + u"。"_s);
    }
    if (!recent.isEmpty()) {
        line(u"最近账单："_s);
        // Takes the first eight as passed in, so the caller's order decides which entries the
        // model sees.
        for (qsizetype i = 0; i < recent.size() && i < 8; ++i) {
            const LedgerEntry& e = recent[i];
            QString name = u"其他"_s;
            for (const auto& c : categories)
                if (c.id == e.categoryId()) {
                    name = c.name;
                    break;
                }
            const QDateTime t = e.occurredAt();
            QString s = u"- "_s + QString::number(t.date().month()) + u"月"_s + QString::number(t.date().day()) + u"日 "_s +
                        LedgerDates::timeLabel(t) + u' ' + kindWord(e.kind()) + u' ' + money(e.amountCents()) + u' ' + name;
            if (!e.note().isEmpty()) s += u' ' + e.note();
            line(s);
        }
    }
    return out.trimmed();
}

QString LedgerAi::analystSystemPrompt() {
    return u"你是冷静、具体的记账分析师。只依据给出的数据，不编造；不要空泛鼓励，不要评价人格。用中文输出 3 条短建议，每条一行，以「·」开头；每条不超过 32 字，必须带上具体金额或分类。"_s;
}

QString LedgerAi::analyzePrompt(const QString& context) {
    return u"请分析这个月的收支与预算执行，指出最值得注意的 3 件事，并给出可以直接执行的调整建议。\n\n"_s + context;
}

// The arguments are taken by value because a suspended coroutine can outlive the caller's
// variables, and references to them would dangle.
QCoro::Task<QString> LedgerAi::analyze(QList<LedgerCategoryBudget> budgets, QList<LedgerCategory> categories,
                                       QList<LedgerEntry> monthEntries, QString monthKey, LedgerPlan plan,
                                       QList<LedgerEntry> recent, LedgerSummary summary) {
    const QString prompt =
        analyzePrompt(contextFor(budgets, categories, monthEntries, monthKey, Clock::now(), plan, recent, summary));
    // Started outside the co_await: GCC 12 destroys argument temporaries of
    // an awaited call twice.
    QCoro::Task<QString> pending = AiService::completeContent(OrderedJson(prompt), 500, analystSystemPrompt(), 0.25);
    co_return co_await std::move(pending);
}

QString LedgerAi::receiptSystemPrompt() {
    return u"你是账单 OCR 助手，只做识别与结构化，不推测用户没看到的金额。只输出严格 JSON，不要代码块。"_s;
}

// The sample object uses the keys parseDrafts() reads, so a key renamed here must be renamed there
// too. The category rule lists the same names resolveCategory() matches against.
QString LedgerAi::receiptPrompt(const QList<LedgerCategory>& categories) {
    return QStringList{
               u"识别这张账单/支付截图里的所有收支明细。只输出严格 JSON，不要代码块，不要解释。"_s,
               u"格式："_s,
               uR"({"entries":[{"kind":"expense","amount":18.50,"category":"餐饮","note":"瑞幸咖啡","at":"2026-11-09 08:30","confidence":0.92}]})"_s,
               u"规则："_s,
               u"1. 金额用元，保留两位小数；不要输出 ¥ 或千分位。"_s,
               u"2. kind 只能是 expense（支出）或 income（收入），默认 expense。"_s,
               u"3. category 只能从这些分类里选："_s + activeCategoryList(categories) +
                   u"；无法判断时支出用「其他」，收入用「其他」。"_s,
               u"4. note 写商户或商品名，不超过 20 字；at 用 yyyy-MM-dd HH:mm，截图没有日期就用今天。"_s,
               u"5. confidence 是 0 到 1 的数字；模糊、遮挡或不确定时降低。"_s,
               u"6. 一张截图可能有多笔，全部输出；没有可识别账单时输出 {\"entries\":[]}。"_s,
           }
               .join(u'\n') +
           u'\n';
}

QCoro::Task<QList<LedgerDraft>> LedgerAi::parseReceipt(QString image, QList<LedgerCategory> categories) {
    OrderedJson content = OrderedJson::array({AiService::textPart(receiptPrompt(categories)), AiService::imagePart(image)});
    // Kept apart from the co_await as in analyze().
    QCoro::Task<QString> pending = AiService::completeContent(std::move(content), 1600, receiptSystemPrompt(), 0.1);
    const QString answer = co_await std::move(pending);
    co_return parseDrafts(answer, categories);
}

// Collects drafts from the fenced blocks of a chat reply and cuts those blocks out of the text to
// show. A block that yields no draft stays in the text.
LedgerParsedReply LedgerAi::parseReply(const QString& reply, const QList<LedgerCategory>& categories) {
    // The lazy capture stops at the first closing fence, so two blocks in one reply match
    // separately.
    static const QRegularExpression fence(u"```(?:ledger|json)?\\s*([\\s\\S]*?)```"_s);
    QList<LedgerDraft> drafts;
    QString text = reply;
    auto it = fence.globalMatch(reply);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString body = m.captured(1).trimmed();
        if (!body.contains(u"\"entries\"") && !body.contains(u"\"records\"")) continue;
        const QList<LedgerDraft> found = parseDrafts(body, categories);
        if (found.isEmpty()) continue;
        drafts += found;
        // Searched in text, not taken from the match offset, because that offset refers to reply
        // and earlier removals have shifted text.
        const qsizetype at = text.indexOf(m.captured(0));
        if (at >= 0) text.remove(at, m.capturedLength(0));
    }
    // Runs only when no fenced block gave a draft: the span from the first to the last brace is
    // tried as bare JSON, and the words around it stay as the text.
    if (drafts.isEmpty() && reply.contains(u"\"entries\"")) {
        const qsizetype open = reply.indexOf(u'{');
        const qsizetype close = reply.lastIndexOf(u'}');
        if (open >= 0 && open < close) {
            const QString json = reply.mid(open, close - open + 1);
            const QList<LedgerDraft> found = parseDrafts(json, categories);
            if (!found.isEmpty()) {
                drafts += found;
                const qsizetype at = text.indexOf(json);
                if (at >= 0) text.remove(at, json.size());
            }
        }
    }
    // Each block may bring up to kMaxDrafts on its own, so the joined list is cut once more.
    return {text.trimmed(), drafts.mid(0, kMaxDrafts)};
}

std::optional<QJsonObject> LedgerAi::decodeObject(const QString& raw) {
    const QString text = raw.trimmed();
    if (text.isEmpty()) return std::nullopt;
    auto read = [](const QString& s) -> std::optional<QJsonObject> {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(s.toUtf8(), &err);
        if (err.error != QJsonParseError::NoError) return std::nullopt;
        if (doc.isObject()) return doc.object();
        // A bare array is wrapped as {"entries": [...]}, so parseDrafts() has one shape to handle.
        if (doc.isArray()) return QJsonObject{{u"entries"_s, doc.array()}};
        return std::nullopt;
    };
    if (auto whole = read(text)) return whole;
    // When the whole text is no JSON, the outermost braces are tried, which gets past a code fence
    // or words around the object.
    const qsizetype open = text.indexOf(u'{');
    const qsizetype close = text.lastIndexOf(u'}');
    if (open >= 0 && open < close) return read(text.mid(open, close - open + 1));
    return std::nullopt;
}

// An exact id or name wins over a partial match, and the kind's catch-all comes last, so there is
// always a result.
LedgerCategory LedgerAi::resolveCategory(const QString& text, LedgerKind kind, const QList<LedgerCategory>& categories) {
    if (!text.isEmpty()) {
        for (const auto& c : categories)
            if (c.kind == kind && (c.id == text || c.name == text)) return c;
        // The match works both ways, so "餐饮美食" finds "餐饮", and the first hit in list order wins.
        // Empty names are left out because every text contains the empty string.
        for (const auto& c : categories)
            if (c.kind == kind && !c.name.isEmpty() && (c.name.contains(text) || text.contains(c.name))) return c;
    }
    const QString otherId = kind == LedgerKind::expense ? u"other_expense"_s : u"other_income"_s;
    for (const auto& c : categories)
        if (c.id == otherId) return c;
    // Built on the spot when the list lacks the catch-all, so the draft still gets an id that fits
    // its kind.
    LedgerCategory other;
    other.id = otherId;
    other.name = u"其他"_s;
    other.kind = kind;
    other.color = 0xFF8A7F6A;
    other.iconKey = u"flag"_s;
    other.builtIn = false;
    other.active = true;
    return other;
}

// Tries a full ISO date, then a date found anywhere in the text, then a bare clock time. Whatever
// none of them can read becomes now.
QDateTime LedgerAi::parseDate(const QString& raw, const QDateTime& now) {
    if (raw.isEmpty()) return now;
    QString text = raw;
    text.replace(u'/', u'-');

    // ISO 8601: a date, optionally a time and a zone. Fields out of their
    // range are no ISO date; the looser reading below carries them over.
    static const QRegularExpression iso(
        uR"(^([+-]?\d{4,6})-?(\d{2})-?(\d{2})(?:[ T](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d+))?)?)?(?: ?(Z|z|[+-]\d{2}(?::?\d{2})?))?)?$)"_s);
    if (const auto m = iso.match(text); m.hasMatch()) {
        const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const int h = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
        const int mi = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
        const int s = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
        int ms = 0;
        // The digits are read as a fraction of a second, so "5" gives 500 ms. The remainder keeps
        // .9996, which rounds to 1000, within QTime's limit of 999.
        if (!m.captured(7).isEmpty()) ms = int(std::lround((u"0."_s + m.captured(7)).toDouble() * 1000)) % 1000;
        const QTime time(h, mi, s, ms);
        if (day.isValid() && time.isValid()) {
            const QString zone = m.captured(8);
            // A date without a time means midnight here, while the looser form below takes the
            // current hour and minute: "2026-11-09" gives 00:00, "2026-11-9" the time of now.
            if (zone.isEmpty()) return QDateTime(day, time);
            int offset = 0;
            if (zone != u"Z" && zone != u"z") {
                // "+05:30" becomes "0530", or 5 * 3600 + 30 * 60 = 19800 seconds; "-08" has no
                // minutes and gives -28800.
                QString digits = zone.mid(1);
                digits.remove(u':');
                offset = digits.left(2).toInt() * 3600 + (digits.size() > 2 ? digits.mid(2, 2).toInt() * 60 : 0);
                if (zone.startsWith(u'-')) offset = -offset;
            }
            return QDateTime(day, time, QTimeZone(offset)).toLocalTime();
        }
    }

    static const QRegularExpression loose(uR"((\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{1,2}))?)"_s);
    if (const auto m = loose.match(text); m.hasMatch()) {
        // Stepping from 1 January carries fields past their range: month 13 of 2026 lands in
        // January 2027, and "2026-02-30", refused above, becomes 2 March.
        const QDate day = QDate(m.captured(1).toInt(), 1, 1).addMonths(m.captured(2).toInt() - 1).addDays(m.captured(3).toInt() - 1);
        const bool hasTime = !m.captured(4).isEmpty();
        const QDateTime t = localAt(day, hasTime ? m.captured(4).toInt() : now.time().hour(),
                                    hasTime ? m.captured(5).toInt() : now.time().minute());
        return t.isValid() ? t : now;
    }

    static const QRegularExpression clock(uR"(^(\d{1,2}):(\d{1,2})$)"_s);
    if (const auto m = clock.match(text); m.hasMatch()) {
        // A time alone means today; "24:30" carries over to 00:30 tomorrow.
        const QDateTime t = localAt(now.date(), m.captured(1).toInt(), m.captured(2).toInt());
        return t.isValid() ? t : now;
    }
    return now;
}

QList<LedgerDraft> LedgerAi::parseDrafts(const QString& json, const QList<LedgerCategory>& categories) {
    const std::optional<QJsonObject> object = decodeObject(json);
    if (!object) return {};
    const QJsonValue items = firstPresent(*object, {u"entries", u"records", u"items"});
    if (!items.isArray()) return {};
    // Read once, so all items without a date share one moment and the sort below keeps them in the
    // answer's order.
    const QDateTime now = Clock::now();
    QList<LedgerDraft> drafts;
    for (const QJsonValue& v : items.toArray()) {
        // Counts accepted drafts only, so skipped items use up no places. The cut follows the
        // answer's order, before the sort by time.
        if (drafts.size() >= kMaxDrafts) break;
        if (!v.isObject()) continue;
        const QJsonObject item = v.toObject();
        LedgerDraft d;
        const QJsonValue kind = item.value(u"kind");
        d.kind = kind.isString() ? LedgerKindX::fromName(kind.toString()) : LedgerKind::expense;
        const std::optional<double> amount = numberOf(item.value(u"amount"));
        // Written as !(x > 0) so that zero and negative amounts are skipped together; a refund
        // given as "-5" makes no draft.
        if (!amount || !std::isfinite(*amount) || !(*amount > 0)) continue;
        const double scaled = *amount * 100.0;
        // Checked before llround, whose result is unspecified for a value outside its range. The
        // extra 0.5 leaves the exact limit to the check after rounding.
        if (!std::isfinite(scaled) || scaled > double(kMaxCents) + 0.5) continue;
        // Rounded, not truncated: 19.99 * 100 can land just under 1999 as a double, and a plain
        // cast would lose a cent.
        d.amountCents = std::llround(scaled);
        // Amounts that round to no cents end here: 0.004 scales to 0.4 and becomes 0.
        if (d.amountCents < 1 || d.amountCents > kMaxCents) continue;
        const QString categoryText = textOf(item.value(u"category")).trimmed();
        d.categoryId = resolveCategory(categoryText, d.kind, categories).id;
        d.note = textOf(firstPresent(item, {u"note", u"merchant", u"desc", u"title"})).trimmed();
        d.occurredAt = parseDate(textOf(firstPresent(item, {u"at", u"date", u"time"})).trimmed(), now);
        const QJsonValue conf = item.value(u"confidence");
        const std::optional<double> c = numberOf(conf);
        // A missing or unreadable confidence counts as 0.8, and one outside the range is clamped,
        // so "95%" reads as 95 and becomes 1.
        d.confidence = (c && std::isfinite(*c)) ? std::clamp(*c, 0.0, 1.0) : 0.8;
        // Keeps the answer's own wording of the category, even where resolveCategory() settled on
        // another one; the note stands in when there was none.
        d.label = categoryText.isEmpty() ? d.note : categoryText;
        drafts.append(d);
    }
    // Newest first; the stable sort leaves drafts of the same moment in the order the answer gave
    // them.
    std::stable_sort(drafts.begin(), drafts.end(),
                     [](const LedgerDraft& a, const LedgerDraft& b) { return a.occurredAt > b.occurredAt; });
    return drafts;
}
