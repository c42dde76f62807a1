#pragma once
// What the tests centre and the home test card say about both histories:
// the entry cards' status lines, which latest result the home card shows,
// and the card's form for the room it gets. Pure.

#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>

#include "kei/kei_record.h"
#include "mbti/mbti_record.h"
#include "mbti/type_library.h"

namespace TestsOverview {

// "INFP-T · 名字" when the library knows the record's type, else the display type alone.
QString mbtiRecordLabel(const MbtiRecord& record, const TypeLibrary* library);

// The entry cards' status lines; records newest first.
QString mbtiStatus(const QList<MbtiRecord>& records, const TypeLibrary* library);
QString keiStatus(const QList<KeiRecord>& records);

struct HomeCardTexts {
    std::optional<QString> headline;  // none: no result yet
    bool showsKei = false;
    int count = 0;
};
HomeCardTexts homeCard(const QList<MbtiRecord>& mbti, const QList<KeiRecord>& kei, const TypeLibrary* library);

enum class HomeCardForm { full, compact, tiny };
HomeCardForm homeCardForm(const QSizeF& room);

}  // namespace TestsOverview
