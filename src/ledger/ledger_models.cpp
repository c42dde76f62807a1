/*
 * Converts entries, categories and plans to JSON and back, and computes the summary ratios. The
 * readers share small helpers that replace odd members with defaults, while a number or stamp out
 * of range throws ReadError, which the public readers turn into nullopt. Entries have a lenient
 * path, fromFields, and a strict one, fromStoredFields, which checks the members first and then
 * hands over to the lenient one. Both work on LedgerEntryFields, so a QJsonObject is mapped to
 * that form beforehand. Changed copies of an entry get a fresh m_written, because the kept JSON
 * describes the value they came from.
 */
#include "ledger/ledger_models.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ledger/ledger_dates.h"
#include "services/models.h"
#include "toolkit/json_number.h"

using namespace Qt::StringLiterals;

namespace {

// ±100,000,000 days around the epoch.
constexpr qint64 kMaxMs = 8'640'000'000'000'000;

// Marks a record as unreadable as a whole; it is thrown by the helpers and caught in the readers
// below.
struct ReadError {};

// An integer literal: blanks around, one sign, decimal digits or hex after
// "0x". nullopt when it does not parse or leaves the 64-bit range.
std::optional<qint64> _parseIntLiteral(const QString& raw) {
    const QString s = raw.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    int base = 10;
    if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Nothing is left after the sign or prefix, as in "", "-" or "0x".
    if (i >= s.size()) return std::nullopt;
    quint64 value = 0;
    // A negative number may reach one further than a positive one: 9223372036854775808 against
    // 9223372036854775807.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1 : quint64(std::numeric_limits<qint64>::max());
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        else return std::nullopt;
        // Checked before multiplying, so value cannot wrap. With a positive limit and value
        // 922337203685477580, a next digit 7 passes, while 8 lowers the quotient to
        // 922337203685477579 and is refused.
        if (value > (limit - quint64(digit)) / quint64(base)) return std::nullopt;
        value = value * quint64(base) + quint64(digit);
    }
    // The smallest integer is returned directly, because its magnitude does not fit a qint64 and
    // could not be negated there.
    if (negative) return value == limit ? std::numeric_limits<qint64>::min() : -qint64(value);
    return qint64(value);
}

// A JSON number as an integer: integers as they are, fractions truncated
// toward zero. Throws on a number no 64-bit integer can hold.
qint64 _numberToInt(const QJsonValue& v) {
    const auto n = readJsonInteger(v, {.saturate = false});
    if (!n) throw ReadError{};
    return *n;
}

// The lenient integer reader of all ledger JSON.
qint64 _asInt(const QJsonValue& v, qint64 fallback) {
    // A JSON number that does not fit fails the whole record, while text that does not parse
    // merely takes the fallback, as do bools and containers.
    if (v.isDouble()) return _numberToInt(v);
    if (v.isString()) return _parseIntLiteral(v.toString()).value_or(fallback);
    return fallback;
}

QString _text(const QJsonValue& v) { return (v.isUndefined() || v.isNull()) ? QString() : jsonTextForm(v); }

// Unlike _text, this converts nothing: a kind stored as 1 or true counts as no name, and fromName
// then picks its default.
std::optional<QString> _stringOnly(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    return std::nullopt;
}

// A field carries its value either in string or in json; string is looked at first, and json only
// counts when it is unset.
qint64 _asInt(const LedgerField& f, qint64 fallback) {
    return f.string ? _parseIntLiteral(*f.string).value_or(fallback) : _asInt(f.json, fallback);
}
QString _text(const LedgerField& f) { return f.string ? *f.string : _text(f.json); }
std::optional<QString> _stringOnly(const LedgerField& f) { return f.string ? f.string : _stringOnly(f.json); }

qint64 _checkedMs(qint64 ms) {
    if (ms < -kMaxMs || ms > kMaxMs) throw ReadError{};
    return ms;
}

}  // namespace

// ---- enumerations

QString LedgerKindX::name(LedgerKind k) { return k == LedgerKind::income ? u"income"_s : u"expense"_s; }

LedgerKind LedgerKindX::fromName(const std::optional<QString>& name) {
    return name && *name == u"income"_s ? LedgerKind::income : LedgerKind::expense;
}

QString LedgerSourceX::name(LedgerSource s) {
    switch (s) {
    case LedgerSource::scan: return u"scan"_s;
    case LedgerSource::zuzu: return u"zuzu"_s;
    case LedgerSource::manual: break;
    }
    return u"manual"_s;
}

LedgerSource LedgerSourceX::fromName(const std::optional<QString>& name) {
    if (name == u"scan"_s) return LedgerSource::scan;
    if (name == u"zuzu"_s) return LedgerSource::zuzu;
    return LedgerSource::manual;
}

// ---- entries

LedgerEntry::LedgerEntry(QString id, LedgerKind kind, qint64 amountCents, QString categoryId, QString note,
                         QDateTime occurredAt, QDateTime createdAt, LedgerSource source)
    : LedgerEntry(std::move(id), kind, amountCents, std::move(categoryId), std::move(note), occurredAt.toMSecsSinceEpoch(),
                  occurredAt.toLocalTime().date(), createdAt.toMSecsSinceEpoch(), source) {}

// The day is taken as given and not checked, so callers must pass the local day of occurredMs;
// dayKey() relies on the two agreeing.
LedgerEntry::LedgerEntry(QString id, LedgerKind kind, qint64 amountCents, QString categoryId, QString note, qint64 occurredMs,
                         QDate occurredDate, qint64 createdMs, LedgerSource source)
    : m_id(std::move(id)),
      m_kind(kind),
      m_amountCents(amountCents),
      m_categoryId(std::move(categoryId)),
      m_note(std::move(note)),
      m_occurredMs(occurredMs),
      m_occurredDate(occurredDate),
      m_createdMs(createdMs),
      m_source(source) {}

QString LedgerEntry::dayKey() const { return LedgerDates::dayKey(m_occurredDate); }

LedgerEntry LedgerEntry::copyWith(const Changes& c) const {
    LedgerEntry out = *this;
    // The copy still shares the source's written JSON here. Without a fresh one, toJson() could
    // return the members from before the change.
    out.m_written.fresh();
    if (c.kind) out.m_kind = *c.kind;
    if (c.amountCents) out.m_amountCents = *c.amountCents;
    if (c.categoryId) out.m_categoryId = *c.categoryId;
    if (c.note) out.m_note = *c.note;
    // Stamp and day are replaced together, since the day is derived from the stamp.
    if (c.occurredAt) {
        out.m_occurredMs = c.occurredAt->toMSecsSinceEpoch();
        out.m_occurredDate = c.occurredAt->toLocalTime().date();
    }
    return out;
}

OrderedJson LedgerEntry::toJson() const {
    return m_written.of([this] { return treeJson(); });
}

OrderedJson LedgerEntry::treeJson() const {
    return OrderedJson::object({
        {u"id"_s, m_id},
        {u"kind"_s, LedgerKindX::name(m_kind)},
        {u"amount"_s, m_amountCents},
        {u"category"_s, m_categoryId},
        {u"note"_s, m_note},
        {u"occurredAt"_s, m_occurredMs},
        {u"createdAt"_s, m_createdMs},
        {u"source"_s, LedgerSourceX::name(m_source)},
    });
}

LedgerLocalDays::LedgerLocalDays(QTimeZone zone) : m_zone(std::move(zone)) {}

// Keeps the bounds of the last day found. In UTC, 90,000,000 ms falls on 2 January 1970 and stores
// 86,400,000 to 172,800,000, so a following 100,000,000 is answered by the first comparison. The
// object changes on each miss, so sharing it between threads needs a lock.
QDate LedgerLocalDays::dayOf(qint64 ms) {
    if (ms >= m_start && ms < m_end) return m_day;
    // The zone's own rules are much cheaper than a local-time conversion.
    const QDateTime at = m_zone.isValid() ? QDateTime::fromMSecsSinceEpoch(ms, m_zone) : QDateTime::fromMSecsSinceEpoch(ms);
    m_day = at.date();
    const QDateTime start = m_zone.isValid() ? m_day.startOfDay(m_zone) : m_day.startOfDay();
    // The end is the start of the next day rather than 24 hours later, because a day with a clock
    // change can last 23 or 25 hours.
    const QDateTime end = m_zone.isValid() ? m_day.addDays(1).startOfDay(m_zone) : m_day.addDays(1).startOfDay();
    // The bounds are kept only if they enclose ms; otherwise later instants could be given the
    // wrong day.
    if (start.isValid() && end.isValid() && start.toMSecsSinceEpoch() <= ms && ms < end.toMSecsSinceEpoch()) {
        m_start = start.toMSecsSinceEpoch();
        m_end = end.toMSecsSinceEpoch();
    } else {
        m_start = m_end = 0;  // a day the zone cannot bound: no shortcut
    }
    return m_day;
}

std::optional<LedgerEntry> LedgerEntry::fromJson(const QJsonObject& o) {
    LedgerLocalDays days;
    return fromJson(o, days);
}

// The order must match the declaration of LedgerEntryFields, as the values are assigned by
// position. A missing member arrives as undefined.
static LedgerEntryFields _ledgerFieldsOf(const QJsonObject& o) {
    return {o.value(u"id"), o.value(u"kind"), o.value(u"amount"), o.value(u"category"), o.value(u"note"),
            o.value(u"occurredAt"), o.value(u"createdAt"), o.value(u"source")};
}

std::optional<LedgerEntry> LedgerEntry::fromJson(const QJsonObject& o, LedgerLocalDays& days) { return fromFields(_ledgerFieldsOf(o), days); }

std::optional<LedgerEntry> LedgerEntry::fromStoredJson(const QJsonObject& o, qint64 maxCents, LedgerLocalDays& days) {
    return fromStoredFields(_ledgerFieldsOf(o), maxCents, days);
}

// Repairs what it can: a missing amount becomes 0, an unknown kind an expense. It sets no range
// for the amount; that check belongs to fromStoredFields.
std::optional<LedgerEntry> LedgerEntry::fromFields(const LedgerEntryFields& f, LedgerLocalDays& days) {
    try {
        const qint64 occurred = _checkedMs(_asInt(f.occurredAt, 0));
        // Without a creation stamp the entry counts as created when it occurred; without either,
        // both are 0, the epoch.
        const qint64 created = _checkedMs(_asInt(f.createdAt, occurred));
        const QDate day = days.dayOf(occurred);
        return LedgerEntry(_text(f.id), LedgerKindX::fromName(_stringOnly(f.kind)), _asInt(f.amount, 0), _text(f.category),
                           _text(f.note), occurred, day, created, LedgerSourceX::fromName(_stringOnly(f.source)));
    } catch (const ReadError&) {
        return std::nullopt;
    }
}

namespace {

bool _ledgerAbsent(const LedgerField& f) { return !f.string && (f.json.isUndefined() || f.json.isNull()); }

// A whole number as it stands: a JSON integer or the text of one; nullopt
// for a fraction, a word, a bool or a container.
std::optional<qint64> _ledgerWholeNumber(const LedgerField& f) {
    if (f.isString()) return _parseIntLiteral(f.toString());
    if (!f.json.isDouble()) return std::nullopt;
    // The double serves only to detect fractions: 12.0 passes and 12.5 does not. The value itself
    // is read from the JSON again, since a double is exact for all integers only up to 2^53.
    const double d = f.json.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
    return readJsonInteger(f.json, {.saturate = false});
}

// Bools, arrays and objects fail here, because reading them as text would change what was stored.
bool _ledgerTextLike(const LedgerField& f) { return f.string || f.json.isString() || f.json.isDouble() || _ledgerAbsent(f); }

}  // namespace

// Each check refuses something fromFields would silently replace. A kind "transfer", for example,
// would come back as an expense and be saved that way.
std::optional<LedgerEntry> LedgerEntry::fromStoredFields(const LedgerEntryFields& f, qint64 maxCents, LedgerLocalDays& days) {
    // A number is accepted as an id, but an empty string, null or a missing member is not.
    const bool idOk = (f.id.isString() && !f.id.toString().isEmpty()) || (!f.id.string && f.id.json.isDouble());
    if (!idOk) return std::nullopt;
    // A missing kind or source is no reason to refuse; it takes the default. Only a present but
    // unknown one is.
    if (!_ledgerAbsent(f.kind)) {
        const auto kind = _stringOnly(f.kind);
        if (!kind || (*kind != u"income"_s && *kind != u"expense"_s)) return std::nullopt;
    }
    if (!_ledgerAbsent(f.source)) {
        const auto source = _stringOnly(f.source);
        if (!source || (*source != u"manual"_s && *source != u"scan"_s && *source != u"zuzu"_s)) return std::nullopt;
    }
    const auto amount = _ledgerWholeNumber(f.amount);
    // A missing amount is refused as well, since _ledgerWholeNumber gives nullopt for it.
    if (!amount || *amount < 1 || *amount > maxCents) return std::nullopt;
    for (const LedgerField* stamp : {&f.occurredAt, &f.createdAt}) {
        if (_ledgerAbsent(*stamp)) continue;
        const auto ms = _ledgerWholeNumber(*stamp);
        // The same bounds as in _checkedMs, so a stamp that passes here does not make fromFields
        // fail.
        if (!ms || *ms < -kMaxMs || *ms > kMaxMs) return std::nullopt;
    }
    if (!_ledgerTextLike(f.category) || !_ledgerTextLike(f.note)) return std::nullopt;
    return fromFields(f, days);
}

LedgerEntry LedgerEntry::withId(QString id) const {
    LedgerEntry out = *this;
    // The id is part of the written JSON, so the copy must not go on sharing it.
    out.m_written.fresh();
    out.m_id = std::move(id);
    return out;
}

// ---- categories

LedgerCategory LedgerCategory::copyWith(const Changes& c) const {
    LedgerCategory out = *this;
    // Changes::active defaults to true, so a caller that renames an inactive category must pass
    // false or the copy becomes active.
    out.active = c.active;
    if (c.name) out.name = *c.name;
    if (c.color) out.color = *c.color;
    if (c.iconKey) out.iconKey = *c.iconKey;
    return out;
}

// The colour is widened to 64 bits, so 0xFF8A7F6A is written as the positive number 4287266666.
OrderedJson LedgerCategory::toJson() const {
    return OrderedJson::object({
        {u"id"_s, id},
        {u"name"_s, name},
        {u"kind"_s, LedgerKindX::name(kind)},
        {u"color"_s, qint64(color)},
        {u"icon"_s, iconKey},
        {u"builtIn"_s, builtIn},
        {u"active"_s, active},
    });
}

std::optional<LedgerCategory> LedgerCategory::fromJson(const QJsonObject& o) {
    try {
        LedgerCategory c;
        c.id = _text(o.value(u"id"));
        c.name = _text(o.value(u"name"));
        c.kind = LedgerKindX::fromName(_stringOnly(o.value(u"kind")));
        // ARGB: only the low 32 bits are a colour.
        c.color = quint32(quint64(_asInt(o.value(u"color"), 0xFF8A7F6A)) & 0xFFFFFFFFu);
        const QJsonValue icon = o.value(u"icon");
        // Only a missing or null icon becomes "flag"; an empty string stays empty.
        c.iconKey = (icon.isUndefined() || icon.isNull()) ? u"flag"_s : jsonTextForm(icon);
        // The two flags lean opposite ways: builtIn needs a literal true, while active is lost
        // only by a literal false. A record without them is an active category that is not built
        // in.
        c.builtIn = o.value(u"builtIn") == QJsonValue(true);
        c.active = o.value(u"active") != QJsonValue(false);
        return c;
    } catch (const ReadError&) {
        return std::nullopt;
    }
}

// ---- plans

OrderedJson LedgerPlan::toJson() const {
    OrderedJson budgets = OrderedJson::object();
    // QMap order makes equal plans write their budgets in the same sequence.
    for (auto it = categoryBudgets.cbegin(); it != categoryBudgets.cend(); ++it) budgets.set(it.key(), it.value());
    return OrderedJson::object({{u"budget"_s, budget}, {u"income"_s, income}, {u"categoryBudgets"_s, std::move(budgets)}});
}

std::optional<LedgerPlan> LedgerPlan::fromJson(const QString& monthKey, const QJsonObject& o) {
    try {
        LedgerPlan p;
        p.monthKey = monthKey;
        p.budget = _asInt(o.value(u"budget"), 0);
        p.income = _asInt(o.value(u"income"), 0);
        const QJsonValue budgets = o.value(u"categoryBudgets");
        // Anything but an object leaves the map empty without failing the plan.
        if (budgets.isObject()) {
            const QJsonObject b = budgets.toObject();
            for (auto it = b.begin(); it != b.end(); ++it) {
                const qint64 cents = (it->isDouble() || it->isString()) ? _asInt(it.value(), 0) : 0;
                // Keeps the map to amounts above 0: {"food": 500, "rent": 0, "fun": "abc"} leaves
                // only food. A number too large for 64 bits still fails the whole plan.
                if (!it.key().isEmpty() && cents > 0) p.categoryBudgets.insert(it.key(), cents);
            }
        }
        return p;
    } catch (const ReadError&) {
        return std::nullopt;
    }
}

// ---- summaries

double LedgerSummary::budgetProgress() const {
    // No budget gives 0 and avoids a division by zero. Spending 15000 of 10000 is capped at 1.
    if (budget < 1) return 0;
    return std::clamp(double(expense) / double(budget), 0.0, 1.0);
}

double LedgerSummary::incomeProgress() const {
    if (incomeTarget < 1) return 0;
    return std::clamp(double(income) / double(incomeTarget), 0.0, 1.0);
}

// The share of income left over: 10000 earned and 7500 spent gives 0.25. Spending 30000 would give
// -2 and is held at -1; a month without income gives 0, whatever was spent.
double LedgerSummary::savingRate() const {
    if (income < 1) return 0;
    return std::clamp((double(income) - double(expense)) / double(income), -1.0, 1.0);
}
