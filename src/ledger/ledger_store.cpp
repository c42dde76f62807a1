/*
 * Keeps the ledger's entries, categories and month plans in one synced document and answers the
 * screens' questions about them. Each change follows the same path: load first, alter the state
 * through edit(), mark the touched record by its key, then save. Entries are held newest first;
 * the readers pass that order on and addEntry's binary search depends on it. Month summaries are
 * cached against the document's updatedAt and dropped when it differs or the state is replaced.
 * Loading goes through readDocument, which repairs duplicates and order, and documentOf writes the
 * same shape back.
 */
#include "ledger/ledger_store.h"

#include <QJsonArray>
#include <algorithm>
#include <limits>

#include "ledger/ledger_dates.h"
#include "services/api.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

namespace {

// These ids must match the two catch-all categories in defaultCategories: unknown ids resolve to
// them, and entries of a removed category are moved to them.
const QString kOtherExpense = u"other_expense"_s;
const QString kOtherIncome = u"other_income"_s;

// Sums of hostile documents must not overflow.
qint64 _add(qint64 a, qint64 b) {
    // An overflow needs two operands of the same sign, so the sign of b alone tells which limit to
    // stop at.
    qint64 out;
    if (__builtin_add_overflow(a, b, &out)) return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return out;
}

// The two trailing flags are builtIn and active, as addCategory's false and true for the same
// places show.
LedgerCategory _builtIn(const char* id, const char* name, LedgerKind kind, quint32 color, const char* icon) {
    return LedgerCategory{QString::fromUtf8(id), QString::fromUtf8(name), kind, color, QString::fromUtf8(icon), true, true};
}

// The entries of a month key, or none when the key is not one monthKey writes.
struct MonthFilter {
    // A key that does not parse leaves valid false, and the filter then matches no entry.
    explicit MonthFilter(const QString& key) { valid = LedgerDates::parseExact(key, &year, &month); }
    bool operator()(const LedgerEntry& e) const {
        const QDate d = e.occurredDate();
        return valid && d.month() == month && d.year() == year;
    }
    bool valid = false;
    int year = 0;
    int month = 0;
};

}  // namespace

const QString LedgerStore::kPrefKey = u"tovra_ledger_v1"_s;

LedgerStore& LedgerStore::instance() {
    // Made on first use and never deleted, so no destructor runs at exit while other objects may
    // still refer to the store.
    static auto* s = new LedgerStore;
    return *s;
}

// The key prefixes here must equal those passed to markChanged and markDeleted further down
// ("entry/", "category/", "plan/"), since both name the same records. The items and bulk hooks are
// set for entries alone; categories and plans go through read and write.
SyncedDocument<LedgerData>::Format LedgerStore::documentFormat() {
    return SyncedDocument<LedgerData>::Format{
        .defaults = [] { return LedgerData{{}, defaultCategories(), {}}; },
        .read = [](const QJsonObject& d, SyncedReadReport& r) { return readDocument(d, r); },
        .write = &LedgerStore::documentOf,
        .shape = {.members = {
                      {.name = u"entries"_s, .kind = SyncedMember::Kind::list, .keyPrefix = u"entry/"_s, .required = true},
                      {.name = u"categories"_s, .kind = SyncedMember::Kind::list, .keyPrefix = u"category/"_s},
                      {.name = u"plans"_s, .kind = SyncedMember::Kind::map, .keyPrefix = u"plan/"_s},
                  }},
        .items = {.member = u"entries"_s, .reader = &LedgerStore::_entryReader},
        .bulk = {.member = u"entries"_s, .splice = &LedgerStore::_spliceEntries},
    };
}

LedgerStore::LedgerStore()
    : m_doc(
          SyncedDocumentConfig{
              .prefKey = kPrefKey,
              .remoteField = u"ledger"_s,
              .title = u"账本"_s,
              .fetch = [] { return Api::ledgerGet(); },
              .fetchText = [] { return Api::ledgerGetText(); },
              .push = [](OrderedJson document) { return Api::ledgerSave(std::move(document)); },
              .loadedAfterClear = true,
              .clearWritesEmptyText = false,
          },
          documentFormat(),
          this) {
    // When the document swaps in another state, cached summaries would still describe the old
    // entries, so they are dropped at once.
    m_doc.onStateReplaced = [this] { _invalidateSummary(); };
}

// The ids are what entries and plans refer to. Renaming one here would leave stored entries
// pointing at an id that readDocument no longer adds, while names, colours and icons carry no such
// link.
QList<LedgerCategory> LedgerStore::defaultCategories() {
    using K = LedgerKind;
    return {
        _builtIn("food", "餐饮", K::expense, 0xFFC08A4A, "fork"),
        _builtIn("transport", "交通", K::expense, 0xFF6F8CA8, "location"),
        _builtIn("shopping", "购物", K::expense, 0xFFB5717A, "cart"),
        _builtIn("home", "居住", K::expense, 0xFF6E9A78, "home"),
        _builtIn("fun", "娱乐", K::expense, 0xFF9A8FA6, "games"),
        _builtIn("health", "医疗", K::expense, 0xFFC4855D, "heart"),
        _builtIn("study", "学习", K::expense, 0xFF8FA6BE, "book"),
        _builtIn("social", "人情", K::expense, 0xFFA79E8C, "users"),
        _builtIn("other_expense", "其他", K::expense, 0xFF8A7F6A, "flag"),
        _builtIn("salary", "工资", K::income, 0xFF6E9A78, "note"),
        _builtIn("bonus", "奖金", K::income, 0xFFE0A03E, "trophy"),
        _builtIn("invest", "理财", K::income, 0xFF6F8CA8, "board"),
        _builtIn("parttime", "兼职", K::income, 0xFFC08A4A, "clock"),
        _builtIn("gift", "红包", K::income, 0xFFB5717A, "heart"),
        _builtIn("other_income", "其他", K::income, 0xFF8A7F6A, "flag"),
    };
}

// ---- document form

OrderedJson LedgerStore::documentOf(const LedgerData& data, qint64 updatedAt) {
    OrderedJson entries = OrderedJson::array();
    for (const auto& e : data.entries) entries.append(e.toJson());
    OrderedJson categories = OrderedJson::array();
    for (const auto& c : data.categories) categories.append(c.toJson());
    OrderedJson plans = OrderedJson::object();
    // Each plan is written under its month key, the same key readDocument hands to
    // LedgerPlan::fromJson.
    for (auto it = data.plans.cbegin(); it != data.plans.cend(); ++it) plans.set(it.key(), it->toJson());
    // Set one by one: a list of members would be copied, entries and all.
    OrderedJson doc = OrderedJson::object();
    doc.set(u"entries"_s, std::move(entries));
    doc.set(u"categories"_s, std::move(categories));
    doc.set(u"plans"_s, std::move(plans));
    doc.set(u"updatedAt"_s, updatedAt);
    return doc;
}

// For callers that do not need to know which records were skipped; the report is thrown away.
std::optional<LedgerData> LedgerStore::readDocument(const QJsonObject& doc) {
    SyncedReadReport report;
    return readDocument(doc, report);
}

// Records are read one by one: a bad one is reported and skipped. Only a
// list member of the wrong type makes the document unreadable, since the
// next save would write an empty list over it.
std::optional<LedgerData> LedgerStore::readDocument(const QJsonObject& doc, SyncedReadReport& report) {
    auto idOf = [](const QJsonObject& o) {
        const QJsonValue id = o.value(u"id");
        return id.isString() ? id.toString() : QStringLiteral("(no id)");
    };
    // Starts from the default categories, so a document without a category list still yields a
    // usable ledger.
    LedgerData data{{}, defaultCategories(), {}};
    auto present = [](const QJsonValue& v) { return !v.isUndefined() && !v.isNull(); };

    const QJsonValue categories = doc.value(u"categories");
    // A missing or null list counts as empty and is accepted; a value of another type ends the
    // read with nullopt.
    if (present(categories)) {
        if (!categories.isArray()) return std::nullopt;
        QList<LedgerCategory> read;
        for (const auto& item : categories.toArray()) {
            if (!item.isObject()) continue;
            auto c = LedgerCategory::fromJson(item.toObject());
            if (!c) {
                report.skip(u"category"_s, idOf(item.toObject()));
                continue;
            }
            if (c->id.isEmpty() || c->name.isEmpty()) continue;
            read.append(std::move(*c));
        }
        // If no category could be read, the defaults set above stay in place instead of an empty
        // list.
        if (!read.isEmpty()) {
            // Built-ins the document lacks go at the end, as built.
            for (const auto& b : data.categories) {
                // Matched by id alone, so a built-in the user renamed or hid keeps its stored
                // form. If the document lacks only "gift", that one is appended and the rest stays
                // in the document's order.
                const bool has = std::any_of(read.cbegin(), read.cend(), [&](const LedgerCategory& c) { return c.id == b.id; });
                if (!has) read.append(b);
            }
            data.categories = std::move(read);
        }
    }

    const QJsonValue entries = doc.value(u"entries");
    if (present(entries)) {
        if (!entries.isArray()) return std::nullopt;
        const QJsonArray list = entries.toArray();
        LedgerLocalDays days;
        data.entries.reserve(list.size());
        for (const auto& item : list) {
            // What cannot be read as it stands is kept aside (carried), never dropped or rewritten.
            auto e = item.isObject() ? LedgerEntry::fromStoredJson(item.toObject(), kMaxAmountCents, days) : std::nullopt;
            if (!e) {
                report.skip(u"entry"_s, idOf(item.toObject()));
                continue;
            }
            data.entries.append(std::move(*e));
        }
        // Ids are settled first, in the stored order, and only then are the entries sorted by
        // time.
        _freshIdsForDuplicates(data.entries);
        _sortEntries(data.entries);
    }

    const QJsonValue plans = doc.value(u"plans");
    // Anything but an object leaves the plans empty without making the document unreadable.
    if (plans.isObject()) {
        const QJsonObject map = plans.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!it->isObject()) continue;
            auto p = LedgerPlan::fromJson(it.key(), it->toObject());
            if (!p) {
                report.skip(u"plan"_s, it.key());
                continue;
            }
            data.plans.insert(it.key(), std::move(*p));
        }
    }
    return data;
}

// Rebuilds the entry list in the order of the picks. A pick with a local index of 0 or more takes
// that entry from local; otherwise its key is looked up among the ids of into. With the picks
// (local 2) and (local -1, key "a"), the result holds local.entries[2] and the entry "a" of into.
// A key found in neither way adds nothing.
void LedgerStore::_spliceEntries(LedgerData& into, const LedgerData& local, const QList<RecordMerge::BulkPick>& order) {
    QHash<QString, qsizetype> fresh;
    fresh.reserve(into.entries.size());
    // Maps id to position, so each pick costs one lookup instead of a walk through the whole list.
    for (qsizetype i = 0; i < into.entries.size(); ++i) fresh.insert(into.entries[i].id(), i);
    QList<LedgerEntry> out;
    out.reserve(order.size());
    for (const auto& pick : order) {
        if (pick.local >= 0) out.append(local.entries[pick.local]);
        else if (const auto it = fresh.constFind(pick.key); it != fresh.cend()) out.append(into.entries[*it]);
    }
    // Every id once: the picks are the merge's keys, which the reduction
    // takes only where each side holds each once.
    _sortEntries(out);
    into.entries = std::move(out);
}

void LedgerStore::_freshIdsForDuplicates(QList<LedgerEntry>& entries) {
    RecordMerge::freshIdsForDuplicates(entries, [](const LedgerEntry& e) { return e.id(); },
                                       [](LedgerEntry& e, const QString& id) { e = e.withId(id); });
}

// Puts entries newest first and keeps the relative order of those at the same moment. Every reader
// that returns entries relies on this order, as does the binary search in addEntry, so code that
// changes an entry's time has to call it.
void LedgerStore::_sortEntries(QList<LedgerEntry>& entries) {
    const auto newestFirst = [](const LedgerEntry& a, const LedgerEntry& b) { return a.occurredMs() > b.occurredMs(); };
    // A stored ledger is already in order: no copy for the sort.
    const qsizetype sorted = std::is_sorted_until(entries.cbegin(), entries.cend(), newestFirst) - entries.cbegin();
    if (sorted == entries.size()) return;
    // Mostly in order (a merge puts one side's new entries after the rest):
    // the rest sorted on its own and merged in, as one stable sort would order them.
    std::stable_sort(entries.begin() + sorted, entries.end(), newestFirst);
    // Times 9, 7, 5, 8, 6 give a sorted run of 3; the tail 8, 6 is already in order and the merge
    // yields 9, 8, 7, 6, 5. On equal times the entry from the first part stays ahead.
    std::inplace_merge(entries.begin(), entries.begin() + sorted, entries.end(), newestFirst);
}


// ---- reading

QList<LedgerCategory> LedgerStore::categoriesFor(LedgerKind kind) const {
    // Hidden categories are left out here, while categoryOf still finds them for entries that use
    // them.
    QList<LedgerCategory> out;
    for (const auto& c : m_doc.state().categories)
        if (c.kind == kind && c.active) out.append(c);
    return out;
}

// Looks up the catch-all category of a kind. The copy built at the end answers when the state
// holds none, so callers get a usable category in either case.
LedgerCategory LedgerStore::_otherCategory(LedgerKind kind) const {
    const QString& id = kind == LedgerKind::income ? kOtherIncome : kOtherExpense;
    for (const auto& c : m_doc.state().categories)
        if (c.id == id) return c;
    return LedgerCategory{id, u"其他"_s, kind, 0xFF8A7F6A, u"flag"_s, false, true};
}

LedgerCategory LedgerStore::categoryOf(const QString& id, std::optional<LedgerKind> kind) const {
    for (const auto& c : m_doc.state().categories) {
        if (c.id != id) continue;
        if (c.active) return c;
        // A hidden category is returned as active, in a copy, so its old entries still show their
        // own name and colour. The stored record stays hidden.
        return c.copyWith({.active = true});
    }
    // Unknown ids end up at the catch-all, the expense one when the caller gives no kind.
    return _otherCategory(kind.value_or(LedgerKind::expense));
}

// A month without a plan gets a blank one carrying its key. It is not stored, so asking for a plan
// changes nothing.
LedgerPlan LedgerStore::planFor(const QString& monthKey) const {
    const auto& plans = m_doc.state().plans;
    const auto it = plans.constFind(monthKey);
    if (it != plans.cend()) return *it;
    LedgerPlan p;
    p.monthKey = monthKey;
    return p;
}

void LedgerStore::_invalidateSummary() const {
    m_summaryCache.clear();
    m_summaryVersion = m_doc.updatedAt();
}

void LedgerStore::_ensureSummaryVersion() const {
    // Clearing leaves m_summaryVersion as it is; summaryFor brings it up to date when it stores
    // its next result.
    if (m_summaryVersion != m_doc.updatedAt()) m_summaryCache.clear();
}

// Walks all entries once per month key and answers from the cache until updatedAt changes. The
// plan's budget and income target are copied into the summary, so a cached one also goes stale
// when the plan does.
LedgerSummary LedgerStore::summaryFor(const QString& monthKey) const {
    _ensureSummaryVersion();
    if (const auto it = m_summaryCache.constFind(monthKey); it != m_summaryCache.cend()) return *it;
    LedgerSummary s;
    const MonthFilter inMonth(monthKey);
    for (const auto& e : m_doc.state().entries) {
        if (!inMonth(e)) continue;
        ++s.count;
        if (e.kind() == LedgerKind::expense) {
            s.expense = _add(s.expense, e.amountCents());
            // A category seen for the first time starts at 0. Income is not split by category.
            qint64& slot = s.byCategory[e.categoryId()];
            slot = _add(slot, e.amountCents());
        } else {
            s.income = _add(s.income, e.amountCents());
        }
    }
    const LedgerPlan plan = planFor(monthKey);
    s.budget = plan.budget;
    s.incomeTarget = plan.income;
    m_summaryCache.insert(monthKey, s);
    m_summaryVersion = m_doc.updatedAt();
    return s;
}

// Lists the expense categories with a budget for the month, hidden ones included, the most used up
// first. By share, 90 of 100 comes before 500 of 1000, although less was spent. Equal shares keep
// the order of the category list.
QList<LedgerCategoryBudget> LedgerStore::categoryBudgets(const QString& monthKey) const {
    const LedgerPlan plan = planFor(monthKey);
    const LedgerSummary summary = summaryFor(monthKey);
    QList<LedgerCategoryBudget> out;
    for (const auto& c : m_doc.state().categories) {
        if (c.kind != LedgerKind::expense) continue;
        const qint64 budget = plan.categoryBudgets.value(c.id, 0);
        // Also keeps zero out of the divisions in the sort below.
        if (budget <= 0) continue;
        out.append({budget, c, summary.byCategory.value(c.id, 0)});
    }
    std::stable_sort(out.begin(), out.end(), [](const LedgerCategoryBudget& a, const LedgerCategoryBudget& b) {
        return double(a.spent) / double(a.budget) > double(b.spent) / double(b.budget);
    });
    return out;
}

// Gives one item per day of the month, with zeros for days without entries, so position i is
// always day i + 1. chartDays relies on that when it cuts the list by day number.
QList<LedgerDayTotal> LedgerStore::dailyTotals(const QString& monthKey) const {
    const int n = LedgerDates::daysInMonth(monthKey);
    std::vector<qint64> expense(size_t(n), 0), income(size_t(n), 0);
    const MonthFilter inMonth(monthKey);
    for (const auto& e : m_doc.state().entries) {
        if (!inMonth(e)) continue;
        const int slot = e.occurredDate().day() - 1;
        // Guards the two vectors against an index outside the month's length.
        if (slot < 0 || slot >= n) continue;
        auto& into = e.kind() == LedgerKind::expense ? expense : income;
        into[size_t(slot)] = _add(into[size_t(slot)], e.amountCents());
    }
    const QDate first = LedgerDates::monthStart(monthKey).date();
    QList<LedgerDayTotal> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) out.append({QDateTime(first.addDays(i), QTime(0, 0)), expense[size_t(i)], income[size_t(i)]});
    return out;
}

QList<LedgerEntry> LedgerStore::entriesInMonth(const QString& monthKey) const {
    // Copies in stored order, so the result is newest first as well.
    QList<LedgerEntry> out;
    const MonthFilter inMonth(monthKey);
    for (const auto& e : m_doc.state().entries)
        if (inMonth(e)) out.append(e);
    return out;
}

// QList::mid treats a negative length as "up to the end", so without the max a request for -1
// entries would return all of them.
QList<LedgerEntry> LedgerStore::recentEntries(int n) const { return m_doc.state().entries.mid(0, std::max(0, n)); }

QList<LedgerEntry> LedgerStore::entriesOnDay(const QDate& day) const {
    QList<LedgerEntry> out;
    for (const auto& e : m_doc.state().entries)
        if (e.occurredDate() == day) out.append(e);
    return out;
}

qint64 LedgerStore::todayExpense() const {
    qint64 sum = 0;
    // The day comes from Clock, not from the system time directly, as do the ids and creation
    // times.
    for (const auto& e : entriesOnDay(Clock::today()))
        if (e.kind() == LedgerKind::expense) sum = _add(sum, e.amountCents());
    return sum;
}

// ---- changing

void LedgerStore::_ensureLoaded() {
    // A change before the first load would otherwise save over the stored ledger.
    if (!m_doc.ensureLoaded()) return;
    // Reached when ensureLoaded returned true. The sync below is started but not awaited, so the
    // change that caused the load goes on without waiting for the account.
    notify();
    syncFromAccount(false);
}

QString LedgerStore::_newId(const QString& prefix) {
    // The counter tells apart ids made in the same millisecond: at ms 5 two new expenses could
    // become "exp-5000-0" and "exp-5000-1".
    return prefix + QLatin1Char('-') + QString::number(Clock::nowMs() * 1000) + QLatin1Char('-') + QString::number(m_idSeq++);
}

// Creates the entry, puts it at its place by time and returns it with its new id, which the caller
// needs for a later updateEntry or removeEntry.
LedgerEntry LedgerStore::addEntry(qint64 amountCents, const QString& categoryId, LedgerKind kind, const QString& note,
                                  const QDateTime& occurredAt, LedgerSource source) {
    _ensureLoaded();
    LedgerEntry entry(_newId(kind == LedgerKind::income ? u"inc"_s : u"exp"_s), kind, amountCents, categoryId, note.trimmed(),
                      occurredAt, Clock::now(), source);
    auto& entries = m_doc.edit().entries;
    // Newest first; the new entry goes after those at the same moment.
    const auto at = std::upper_bound(entries.begin(), entries.end(), entry.occurredMs(),
                                     [](qint64 ms, const LedgerEntry& e) { return ms > e.occurredMs(); });
    // In a list with times 9, 7, 7, 5 a new 7 lands just before the 5. Inserting in place saves a
    // sort, provided the list was in order.
    entries.insert(at, entry);
    m_doc.markChanged(u"entry/"_s + entry.id());
    m_doc.save();
    return entry;
}

bool LedgerStore::updateEntry(const LedgerEntry& entry) {
    _ensureLoaded();
    // The id is looked for in the read-only state first, so an unknown one returns false before
    // edit() is called.
    const QList<LedgerEntry>& current = m_doc.state().entries;
    if (std::none_of(current.begin(), current.end(), [&](const LedgerEntry& e) { return e.id() == entry.id(); })) return false;
    auto& entries = m_doc.edit().entries;
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const LedgerEntry& e) { return e.id() == entry.id(); });
    *it = entry;
    // The new version may carry another time and then belongs elsewhere in the list.
    _sortEntries(entries);
    m_doc.markChanged(u"entry/"_s + entry.id());
    m_doc.save();
    return true;
}

void LedgerStore::removeEntry(const QString& id) {
    _ensureLoaded();
    // Marking and saving happen only if an entry was really removed; an unknown id leaves no
    // deletion mark.
    if (m_doc.edit().entries.removeIf([&](const LedgerEntry& e) { return e.id() == id; }) > 0) {
        m_doc.markDeleted(u"entry/"_s + id);
        m_doc.save();
    }
}

LedgerCategory LedgerStore::addCategory(quint32 color, const QString& iconKey, LedgerKind kind, const QString& name) {
    _ensureLoaded();
    // builtIn is false, so removeCategory will later erase this category instead of hiding it.
    LedgerCategory c{_newId(kind == LedgerKind::income ? u"incat"_s : u"cat"_s), name.trimmed(), kind, color, iconKey, false, true};
    m_doc.edit().categories.append(c);
    m_doc.markChanged(u"category/"_s + c.id);
    m_doc.save();
    return c;
}

// Replaces the whole record with the same id, so the caller has to pass every field, not just the
// changed ones. An unknown id is ignored and nothing is saved.
void LedgerStore::updateCategory(const LedgerCategory& category) {
    _ensureLoaded();
    auto& categories = m_doc.edit().categories;
    for (auto& c : categories) {
        if (c.id != category.id) continue;
        c = category;
        m_doc.markChanged(u"category/"_s + c.id);
        m_doc.save();
        return;
    }
}

// Hides a built-in category, but erases a user's own one after detaching all that refers to it.
// Its entries move to the catch-all of the same kind and its budgets leave the plans of all
// months. Each touched record is marked by its own key, and a single save at the end covers them
// together, so no save from here holds entries of a category already gone.
void LedgerStore::removeCategory(const QString& id) {
    _ensureLoaded();
    auto& data = m_doc.edit();
    const auto it = std::find_if(data.categories.begin(), data.categories.end(), [&](const LedgerCategory& c) { return c.id == id; });
    if (it == data.categories.end()) return;
    // Erasing a built-in would not last: readDocument appends any that the document lacks, while a
    // stored inactive one stays hidden.
    if (it->builtIn) {
        *it = it->copyWith({.active = false});
        m_doc.markChanged(u"category/"_s + id);
        m_doc.save();
        return;
    }
    const QString other = _otherCategory(it->kind).id;
    for (auto& e : data.entries) {
        if (e.categoryId() != id) continue;
        e = e.copyWith({.categoryId = other});
        m_doc.markChanged(u"entry/"_s + e.id());
    }
    // Only plans that had a budget for this category are marked as changed.
    for (auto it2 = data.plans.begin(); it2 != data.plans.end(); ++it2)
        if (it2->categoryBudgets.remove(id) > 0) m_doc.markChanged(u"plan/"_s + it2.key());
    data.categories.erase(it);
    m_doc.markDeleted(u"category/"_s + id);
    m_doc.save();
}

// Replaces the month's plan as a whole, category budgets included. A caller that edits a part must
// start from the stored plan, as LedgerPlanForm::save does.
void LedgerStore::setPlan(const LedgerPlan& plan) {
    _ensureLoaded();
    m_doc.edit().plans.insert(plan.monthKey, plan);
    m_doc.markChanged(u"plan/"_s + plan.monthKey);
    m_doc.save();
}

// ---- life cycle

QCoro::Task<> LedgerStore::ensureInit() {
    // Read on a worker; until it lands the store holds nothing and the
    // screens show their skeletons.
    const bool loadedNow = co_await m_doc.ensureLoadedOffThread();
    // With nothing newly loaded by this call, the notice and the first sync are left out.
    if (!loadedNow) co_return;
    notify();
    syncFromAccount(false);
}

QCoro::Task<> LedgerStore::syncFromAccount(bool force) { return m_doc.syncFromAccount(force); }

QCoro::Task<> LedgerStore::clearLocal(SyncedClearOptions options) { return m_doc.clearLocal(options); }

void LedgerStore::resetForTests() {
    m_doc.resetForTests();
    // With the counter back at 0, the number at the end of new ids starts over for each test.
    m_idSeq = 0;
    // Comes after the document's reset, because it takes over the updatedAt the document has at
    // that point.
    _invalidateSummary();
}
