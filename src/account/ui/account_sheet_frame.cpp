/*
 * Builds the common parts of a record sheet out of plain layouts. buildAccountSheetFrame() returns
 * the layout under the divider; the caller can fill it with the scroll area or with the empty
 * state, and has to clear it before filling it again, since both helpers only append.
 */
#include "account/ui/account_sheet_frame.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "theme/ui/tovra_context.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/modal.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"
#include "widgets/app_icon.h"

namespace {
const QString kAccountSheetCross = QStringLiteral("<path d=\"M6 6l12 12M18 6L6 18\"/>");
}  // namespace

QVBoxLayout* buildAccountSheetFrame(QWidget* sheet, const QString& title, const QString& explanation) {
    auto* col = new QVBoxLayout(sheet);
    col->setContentsMargins(20, 16, 20, 16);
    col->setSpacing(0);
    auto* header = new QWidget;
    auto* hr = new QHBoxLayout(header);
    hr->setContentsMargins(0, 4, 0, 8);
    hr->addWidget(new TovraTextView(title, [](const QWidget* w) { return TovraContext::heading(w, {.size = 20}); }, {.maxLines = 1}), 1);
    auto* close = new TovraGlassIconButton(strokeSvg(kAccountSheetCross), QStringLiteral("关闭"), 34);
    // With the sheet as context the connection ends when the sheet does, so the captured pointer
    // is not used after that.
    QObject::connect(close, &Pressable::activated, sheet, [sheet] { tovraCloseRoute(sheet); });
    hr->addWidget(close);
    col->addWidget(header);
    col->addWidget(new TovraTextView(explanation, [](const QWidget* w) {
        const TovraColors c = TovraContext::c(w);
        return TovraContext::body(c, {.color = c.inkSoft, .height = 1.5, .size = 13});
    }));
    col->addSpacing(12);
    col->addWidget(new TovraDivider(nullptr, TovraContext::c(sheet).line));
    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 8, 0, 0);
    listLayout->setSpacing(0);
    col->addWidget(list, 1);
    return listLayout;
}

void clearAccountSheetList(QVBoxLayout* list) {
    // takeAt() hands over the item but not its widget, so the two are freed separately;
    // deleteLater() lets a row clear the list from its own click. Stretches have no widget.
    while (QLayoutItem* it = list->takeAt(0)) {
        if (it->widget()) it->widget()->deleteLater();
        delete it;
    }
}

QVBoxLayout* addAccountSheetScroll(QVBoxLayout* list) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* content = new QWidget;
    // The rows layout belongs to the scroll area's content and goes with it: do not keep the
    // returned pointer past clearAccountSheetList().
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    scroll->setWidget(content);
    list->addWidget(scroll, 1);
    return rows;
}

void showAccountSheetEmpty(QVBoxLayout* list, TovraEmptyState::Args empty) {
    // Equal stretches above and below centre it.
    list->addStretch(1);
    list->addWidget(new TovraEmptyState(std::move(empty)));
    list->addStretch(1);
}
