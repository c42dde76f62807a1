/*
 * Builds the reading page for one legal document and puts it on a navigator. showLegalPage finds a
 * navigator, pushes a page route and waits for its result; the route's builder creates the
 * LegalPage. The constructor takes the finished text from legalDocument and stacks it once in a
 * scrolling column, from the back button down to the contact lines. Nothing is rebuilt afterwards:
 * resizeEvent only changes the column's margins, and the painted helper widgets ask TovraContext
 * for their colours at each paint.
 */
#include "account/ui/legal_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "account/ui/auth_icons.h"
#include "theme/color_math.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/window_insets.h"
#include "widgets/figures.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

namespace {

QColor legalSoftInk(const TovraColors& c) { return c.ink2; }

// Returns the same label, so the call can wrap a constructor inside addWidget. The default context
// menu policy leaves right-clicks to the label's own handler.
TovraLabel* selectable(TovraLabel* l) {
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    l->setContextMenuPolicy(Qt::DefaultContextMenu);
    return l;
}

// The round section number.
class SectionNumber : public QWidget {
public:
    SectionNumber(int n, QWidget* parent) : QWidget(parent), m_n(n) { setFixedSize(26, 26); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        p.setBrush(c.surface2);
        p.setPen(QPen(c.line, 1));
        // Half a pixel inwards on each side keeps the 1-px outline inside the widget: the ellipse
        // runs from 0.5 to 25.5, so the pen covers 0 to 26 and is not cut off.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        TovraText::paint(p, rect(), QString::number(m_n), TovraContext::body(c, {.size = 12, .weight = 600}),
                         {.alignment = Qt::AlignCenter});
    }

private:
    int m_n;
};

// The summary with its accent bar.
class SummaryBox : public QWidget {
public:
    SummaryBox(const QString& text, QWidget* parent) : QWidget(parent) {
        auto* h = new QHBoxLayout(this);
        // 17 on the left is the 3-px accent bar plus the same 14 that the right side has.
        h->setContentsMargins(17, 12, 14, 12);
        auto* l = selectable(new TovraLabel(text, TovraLabel::body(12, {}, 400, 0, 1.75), this));
        l->setObjectName(QStringLiteral("legalSummary"));
        h->addWidget(l);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        const double r = AppRadii::inner();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), r, r);
        // Must be set before both fills: the clip rounds the bar's left corners together with the
        // background.
        p.setClipPath(clip);
        p.fillRect(rect(), c.surface2);
        p.fillRect(QRectF(0, 0, 3, height()), c.accent);
    }
};

// A section's table: hairline cells, the header row on the second surface.
class LegalTable : public QWidget {
public:
    LegalTable(const QList<QStringList>& rows, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("legalTable"));
        auto* grid = new QGridLayout(this);
        // These 1-px margins and the 1-px spacing are what paintEvent shows as lines; at 0 there
        // would be none.
        grid->setContentsMargins(1, 1, 1, 1);
        grid->setSpacing(1);
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < rows[r].size(); ++c) {
                auto* cell = selectable(new TovraLabel(rows[r][c], TovraLabel::body(12, {}, r == 0 ? 600 : 400, 0, 1.6), this));
                cell->setObjectName(QStringLiteral("legalCell%1_%2").arg(r).arg(c));
                cell->setContentsMargins(8, 6, 8, 6);
                // Aligns the text inside the label. An alignment given to addWidget would instead
                // shrink the label to its size hint, and since paintEvent fills only the label's
                // geometry, line colour would show around it.
                cell->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                grid->addWidget(cell, r, c);
            }
        }
        // Columns share the width by their longest cell, so a short yes/no
        // column does not take a quarter of a phone's width.
        for (int c = 0; c < grid->columnCount(); ++c) {
            qsizetype longest = 0;
            for (const QStringList& row : rows)
                if (c < row.size()) longest = std::max(longest, row[c].size());
            // Length counts UTF-16 units, header included. Longest cells of 4, 12 and 60 give
            // stretches of 5, 12 and 24, so one long column cannot squeeze the others out and a
            // tiny one keeps some room.
            grid->setColumnStretch(c, int(std::clamp<qsizetype>(longest, 5, 24)));
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const TovraColors c = TovraContext::c(this);
        // The lines are the 1-px gaps between the cells, painted in the line colour.
        p.fillRect(rect(), c.line);
        auto* grid = static_cast<QGridLayout*>(layout());
        // These fills lie beneath the text, as Qt paints child widgets after their parent. A row
        // shorter than the others leaves its missing cells in the line colour.
        for (int i = 0; i < grid->count(); ++i) {
            const QWidget* w = grid->itemAt(i)->widget();
            if (!w) continue;
            int row = 0, col = 0, rs = 0, cs = 0;
            grid->getItemPosition(i, &row, &col, &rs, &cs);
            p.fillRect(w->geometry(), row == 0 ? c.surface2 : c.surface);
        }
    }
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) update();
        return QWidget::event(e);
    }
};

// Expects n counted from 1. The block has no parent until the page's layout adopts it. The 6 px
// after the last paragraph add to the 6 px before a table, so the table sits 12 px below the text.
QWidget* sectionBlock(int n, const LegalSection& s) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("legalSection%1").arg(n));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(16);
    head->addWidget(new SectionNumber(n, w));
    auto* title = new TovraLabel(s.title, TovraLabel::heading(18), w);
    title->setObjectName(QStringLiteral("legalSectionTitle"));
    head->addWidget(title, 1);
    col->addLayout(head);
    col->addSpacing(16);
    for (const QString& para : s.paragraphs) {
        col->addWidget(selectable(new TovraLabel(para, TovraLabel::body(13, {}, 400, 0, 1.85), w)));
        col->addSpacing(6);
    }
    if (!s.table.isEmpty()) {
        col->addSpacing(6);
        col->addWidget(new LegalTable(s.table, w));
    }
    return w;
}

}  // namespace

LegalPage::LegalPage(LegalDoc doc, QWidget* parent) : QWidget(parent), m_doc(doc) {
    const LegalDocument& d = legalDocument(doc);
    setObjectName(QStringLiteral("legalPage"));
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_column = new QWidget;
    m_column->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(m_column);
    col->setSpacing(0);

    auto* back = new TovraButton(QStringLiteral("返回"), TovraButtonStyle::surface, m_column);
    back->setObjectName(QStringLiteral("legalBack"));
    back->setAccessibleName(QStringLiteral("返回"));
    back->setIcon(strokeSvg(AuthIcons::arrowLeft));
    back->setHeight(40);
    connect(back, &Pressable::activated, this, [this] {
        if (Navigator* nav = Navigator::of(this)) nav->maybePop();
    });
    col->addWidget(back, 0, Qt::AlignLeft);
    col->addSpacing(24);
    auto* title = selectable(new TovraLabel(d.title, TovraLabel::heading(30), m_column));
    title->setObjectName(QStringLiteral("legalTitle"));
    col->addWidget(title);
    col->addSpacing(6);
    col->addWidget(selectable(new TovraLabel(kLegalEffective, TovraLabel::body(11, legalSoftInk), m_column)));
    col->addSpacing(14);
    col->addWidget(new SummaryBox(d.summary, m_column));
    for (int i = 0; i < d.sections.size(); ++i) {
        col->addSpacing(24);
        col->addWidget(sectionBlock(i + 1, d.sections[i]));
    }
    col->addSpacing(24);
    col->addWidget(new TovraDivider(m_column));
    col->addSpacing(16);
    auto* op = selectable(new TovraLabel(QStringLiteral("Tovra 运营者\n") + legalContact(),
                                         TovraLabel::body(11, legalSoftInk, 400, 0, 1.7), m_column));
    op->setAlignment(Qt::AlignCenter);
    col->addWidget(op);
    col->addSpacing(8);
    auto* note = selectable(new TovraLabel(QStringLiteral("如本页面与线上公布版本不一致，以最新公布版本为准。"),
                                           TovraLabel::body(9, legalSoftInk), m_column));
    note->setAlignment(Qt::AlignCenter);
    col->addWidget(note);
    // The column's layout has to be in place before this call, as QScrollArea requires; the scroll
    // area owns the column from here on.
    scroll->setWidget(m_column);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TovraBackground(scroll));
    // Focus given to the page lands on the back button, so the keyboard can leave at once.
    setFocusProxy(back);
}

void LegalPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int side = sideMargin(width());
    // A width of 1000 gives 140 on each side and a 720 px text column; 700 gives max(14, -10) =
    // 14. The window inset is read again at each resize.
    m_column->layout()->setContentsMargins(side, 10 + TovraWindowInsets::top(), side, 36);
}

// A null context, or one without a navigator, falls back to the root navigator. With neither, the
// task ends at once with an empty QVariant and no page opens.
QCoro::Task<QVariant> showLegalPage(QWidget* context, LegalDoc doc) {
    Navigator* nav = context ? Navigator::of(context) : nullptr;
    if (!nav) nav = Navigator::root();
    if (!nav) co_return QVariant();
    Route::Options o;
    o.name = doc == LegalDoc::privacy ? QStringLiteral("/legal/privacy") : QStringLiteral("/legal/terms");
    o.kind = Route::Kind::Page;
    // The builder holds its own copy of doc, so it does not depend on this coroutine's frame.
    Route* route = new Route(o, [doc](Route&) { return new LegalPage(doc); });
    const QVariant result = co_await nav->pushAndWait(route);
    co_return result;
}
