#include "calendar/calendar_store.h"

#include <QJsonArray>
#include <QSet>
#include <algorithm>
#include <cstdlib>

#include "services/api.h"

using namespace Qt::StringLiterals;

namespace {
const QString kMarkPrefix = u"mark/"_s;
}  // namespace

const QString CalendarStore::kPrefKey = u"tovra_calendar_marks_v1"_s;

CalendarStore& CalendarStore::instance() {
    static auto* s = new CalendarStore;
    return *s;
}

CalendarStore::CalendarStore()
    : m_doc(
          SyncedDocumentConfig{
              .prefKey = kPrefKey,
              .remoteField = u"calendar"_s,
              .title = u"日历"_s,
              .fetch = [] { return Api::calendarGet(); },
              .push = [](OrderedJson document) { return Api::calendarSave(std::move(document)); },
              // A clear leaves the store fresh: the next ensureInit loads again.
              .loadedAfterClear = false,
              .clearWritesEmptyText = true,
          },
          SyncedDocument<CalendarData>::Format{
              .defaults = [] { return CalendarData{}; },
              .read = &CalendarStore::readDocument,
              .write = &CalendarStore::documentOf,
              .shape = {.members = {{.name = u"marks"_s, .kind = SyncedMember::Kind::list, .keyPrefix = kMarkPrefix, .required = true}}},
          },
          this) {}

OrderedJson CalendarStore::documentOf(const CalendarData& data, qint64 updatedAt) {
    OrderedJson marks = OrderedJson::array();
    for (const auto& m : data.marks) marks.append(m.toJson());
    return OrderedJson::object({{u"marks"_s, std::move(marks)}, {u"updatedAt"_s, updatedAt}});
}

// Marks are read one by one; a bad one is skipped. A "marks" member that is
// not a list makes the document unreadable (kept aside whole), since the
// next save would otherwise write an empty list over it.
std::optional<CalendarData> CalendarStore::readDocument(const QJsonObject& document, SyncedReadReport& report) {
    CalendarData data;
    const QJsonValue marks = document.value(u"marks");
    if (marks.isUndefined() || marks.isNull()) return data;
    if (!marks.isArray()) return std::nullopt;
    for (const auto& item : marks.toArray()) {
        auto m = CalendarMark::fromJson(item);
        if (!m) {
            const QJsonValue id = item.toObject().value(u"id");
            report.skip(u"mark"_s, id.isString() ? id.toString() : u"(no id)"_s);
            continue;
        }
        data.marks.append(std::move(*m));
    }
    // Two marks with one id would edit and delete as one: each later one gets its own.
    RecordMerge::freshIdsForDuplicates(data.marks, [](const CalendarMark& m) { return m.id; },
                                       [](CalendarMark& m, const QString& id) { m.id = id; });
    return data;
}


QList<CalendarMark> CalendarStore::sorted(const QDateTime& now) const {
    QList<CalendarMark> out = marks();
    const QDate today = now.date();
    std::stable_sort(out.begin(), out.end(), [&](const CalendarMark& a, const CalendarMark& b) {
        if (a.kind != b.kind) return int(a.kind) < int(b.kind);
        const int da = std::abs(CalendarDates::daysFor(a, today));
        const int db = std::abs(CalendarDates::daysFor(b, today));
        if (da != db) return da < db;
        return a.title < b.title;  // UTF-16 code unit order
    });
    return out;
}

QList<CalendarMark> CalendarStore::todayMarks(const QDate& day) const {
    QList<CalendarMark> out;
    for (const auto& m : m_doc.state().marks)
        if (CalendarDates::hits(m, day)) out.append(m);
    return out;
}

void CalendarStore::_ensureLoaded() {
    // A change before the first load would otherwise save over the stored marks.
    if (!m_doc.ensureLoaded()) return;
    notify();
    syncFromAccount(false);
}

QCoro::Task<> CalendarStore::ensureInit() {
    _ensureLoaded();
    co_return;
}

QCoro::Task<> CalendarStore::syncFromAccount(bool force) { return m_doc.syncFromAccount(force); }

QCoro::Task<> CalendarStore::saveMark(CalendarMark mark) {
    _ensureLoaded();
    auto& marks = m_doc.edit().marks;
    const auto it = std::find_if(marks.begin(), marks.end(), [&](const CalendarMark& m) { return m.id == mark.id; });
    if (it != marks.end()) *it = mark;
    else marks.append(mark);
    m_doc.markChanged(kMarkPrefix + mark.id);
    m_doc.save();
    co_return;
}

QCoro::Task<> CalendarStore::removeMark(QString id) {
    _ensureLoaded();
    if (m_doc.edit().marks.removeIf([&](const CalendarMark& m) { return m.id == id; }) > 0) {
        m_doc.markDeleted(kMarkPrefix + id);
        m_doc.save();
    }
    co_return;
}

QCoro::Task<> CalendarStore::clearLocal(SyncedClearOptions options) { return m_doc.clearLocal(options); }

void CalendarStore::resetForTests() { m_doc.resetForTests(); }
