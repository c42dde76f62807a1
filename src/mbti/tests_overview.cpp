/*
 * Derives the short texts and the layout choice of the test cards from the two histories, taking
 * the first record of each list as the latest.
 */
#include "mbti/tests_overview.h"

using namespace Qt::StringLiterals;

namespace TestsOverview {

QString mbtiRecordLabel(const MbtiRecord& record, const TypeLibrary* library) {
    const QString shown = record.displayType();
    if (!library) return shown;
    // The lookup uses the confirmed type, or else the raw one, because the library is keyed by
    // bare four-letter codes and would not find a display type with its suffix.
    const auto content = library->byCode(record.typeConfirmed.value_or(record.result.typeRaw));
    return content ? shown + u" · "_s + content->name : shown;
}

QString mbtiStatus(const QList<MbtiRecord>& records, const TypeLibrary* library) {
    if (records.isEmpty()) return u"尚未测试 · 约 12 分钟"_s;
    // arg() binds to the suffix alone, so a percent sign in the label is left untouched.
    return mbtiRecordLabel(records.first(), library) + u" · 已测 %1 次"_s.arg(records.size());
}

QString keiStatus(const QList<KeiRecord>& records) {
    if (records.isEmpty()) return u"尚未测试 · 约 8 分钟"_s;
    return records.first().result.typeName + u" · 已测 %1 次"_s.arg(records.size());
}

HomeCardTexts homeCard(const QList<MbtiRecord>& mbti, const QList<KeiRecord>& kei, const TypeLibrary* library) {
    HomeCardTexts t;
    t.count = int(mbti.size() + kei.size());
    // The pointers refer into the caller's lists and are null for an empty history; with both null
    // the headline stays unset.
    const MbtiRecord* m = mbti.isEmpty() ? nullptr : &mbti.first();
    const KeiRecord* k = kei.isEmpty() ? nullptr : &kei.first();
    // Equal times show the sixteen-type result.
    t.showsKei = k && (!m || m->takenAt < k->takenAt);
    if (t.showsKei) t.headline = k->result.typeName + u" · 十二系"_s;
    else if (m) t.headline = mbtiRecordLabel(*m, library);
    return t;
}

HomeCardForm homeCardForm(const QSizeF& room) {
    // Width is tested first: 140 x 400 is tiny, 200 x 300 is compact because of its width, and 220
    // x 150 is already full.
    if (room.width() < 150) return HomeCardForm::tiny;
    if (room.height() < 150 || room.width() < 220) return HomeCardForm::compact;
    return HomeCardForm::full;
}

}  // namespace TestsOverview
