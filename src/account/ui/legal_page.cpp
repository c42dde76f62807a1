#include "account/ui/legal_page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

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
        p.setClipPath(clip);
        p.fillRect(rect(), c.surface2);
        p.fillRect(QRectF(0, 0, 3, height()), c.accent);
    }
};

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
    scroll->setWidget(m_column);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TovraBackground(scroll));
    setFocusProxy(back);
}

void LegalPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int side = sideMargin(width());
    m_column->layout()->setContentsMargins(side, 10 + TovraWindowInsets::top(), side, 36);
}

QCoro::Task<QVariant> showLegalPage(QWidget* context, LegalDoc doc) {
    Navigator* nav = context ? Navigator::of(context) : nullptr;
    if (!nav) nav = Navigator::root();
    if (!nav) co_return QVariant();
    Route::Options o;
    o.name = doc == LegalDoc::privacy ? QStringLiteral("/legal/privacy") : QStringLiteral("/legal/terms");
    o.kind = Route::Kind::Page;
    Route* route = new Route(o, [doc](Route&) { return new LegalPage(doc); });
    const QVariant result = co_await nav->pushAndWait(route);
    co_return result;
}
