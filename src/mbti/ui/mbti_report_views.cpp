/*
 * Builds the report's display widgets from result data passed to their constructors: a two-sided
 * percentage bar, a type header, a persona card and the stacked text sections. The cards and
 * sections are assembled once in their constructors, using small helpers that return parentless
 * widgets for a layout to adopt. The bar instead paints itself, so its colours are looked up on
 * each paint and a skin change needs only a repaint. Persona wording comes ready-made from
 * buildMbtiPersona; the code here decides order, spacing and which optional parts appear.
 */
#include "mbti/ui/mbti_report_views.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "mbti/mbti_copy.h"
#include "mbti/mbti_persona.h"
#include "mbti/ui/mbti_ui_parts.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/hint_chip.h"

using namespace Qt::StringLiterals;
using namespace MbtiUi;

namespace {

// Heights of the bar's three strips: labels, track and the optional band line. sizeHint and
// paintEvent both add a literal gap of 6 between labels and track, so a change to either must be
// made in both.
constexpr int kDimBarLabels = 18;
constexpr int kDimBarTrack = 10;
constexpr int kDimBarBand = 17;

// The colour is a pointer to a TovraColors member, not a colour value, so the icon knows its role
// and can resolve it against a palette.
AppIcon* reportIcon(const QString& glyph, double size, QColor TovraColors::*color) {
    return new MbtiUi::RoleIcon(glyph, size, color);
}

// Shared by the header's keywords and the persona's traits, which keeps both sets of pills the
// same size.
TovraChip* reportPill(const QString& label) {
    auto* chip = new MbtiUi::RolePill(label, &TovraColors::accentLt, &TovraColors::accentInk);
    chip->setFontSize(12);
    chip->setPadding(12, 5);
    return chip;
}

QWidget* sectionTitle(const QString& title, const QString& glyph) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(reportIcon(glyph, 18, &TovraColors::accentInk), 0, Qt::AlignVCenter);
    row->addWidget(heading(title, 18, role(&TovraColors::ink)), 1);
    return w;
}

// The glyph appears twice, at 18 in the title and at 15 before each item. An empty list still
// yields a card with only its title.
TovraCard* bulletCard(const QString& title, const QStringList& items, const QString& glyph) {
    // card() fills this pointer with the layout for the card's content, so it must run before col
    // is used.
    QVBoxLayout* col = nullptr;
    TovraCard* c = card(&col, 12);
    col->addWidget(sectionTitle(title, glyph));
    for (const QString& item : items) {
        // The row has no parent widget yet; its icon and text get one when the row is added to col
        // below.
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* icon = reportIcon(glyph, 15, &TovraColors::accentInk);
        // Top alignment keeps the icon beside the first line when the item wraps; the text's
        // stretch of 1 gives it the remaining width.
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(text(item, 15, role(&TovraColors::ink2), 400, 1.7), 1);
        col->addLayout(row);
    }
    return c;
}

}  // namespace

// ---------------------------------------------------------------- dimension bar

DimBar::DimBar(const DimScore& score, const DimMeta& meta, QWidget* parent)
    : QWidget(parent), m_score(score), m_meta(meta) {
    setObjectName(u"mbti-dimbar-"_s + score.dim);
    // The height is fixed at what sizeHint reports; only the width follows the layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The labels are painted rather than held in child widgets, so assistive technology needs them
    // as a name.
    setAccessibleName(leftLabel() + u" / "_s + rightLabel());
}

// The two labels mirror each other so that the percentages face inwards: with codes L and R, names
// Left and Right and a 62 to 38 score, they read "L · Left 62%" and "38% Right · R".
QString DimBar::leftLabel() const {
    return m_meta.left + u" · "_s + m_meta.leftName + u' ' + QString::number(m_score.pctLeft) + u'%';
}

QString DimBar::rightLabel() const {
    return QString::number(m_score.pctRight) + u"% "_s + m_meta.rightName + u" · "_s + m_meta.right;
}

// An empty string means no band line: sizeHint then reserves no room and paintEvent draws none.
// The return after the switch covers a value outside the listed bands.
QString DimBar::bandLine() const {
    switch (m_score.band) {
    case DimBand::center: return u"倾向不明显"_s;
    case DimBand::mild: return u"倾向温和"_s;
    case DimBand::clear: return {};
    }
    return {};
}

// Without a band line the height is 18 + 6 + 10 = 34; with one it is 34 + 17 = 51.
QSize DimBar::sizeHint() const {
    return QSize(320, kDimBarLabels + 6 + kDimBarTrack + (bandLine().isEmpty() ? 0 : kDimBarBand));
}

void DimBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const bool left = leftWins();
    // The winning side's label is bold in the accent ink, the other regular and soft, matching the
    // strong and light halves of the track.
    const auto side = [&](bool wins) {
        return TovraContext::body(c, {.color = wins ? c.accentInk : c.inkSoft, .size = 12, .weight = wins ? 700 : 400});
    };
    const TovraTextOptions one{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false};
    const double w = width();
    // Both side labels and the centred title are painted into this same full-width strip, kept
    // apart only by alignment.
    const QRectF labels(0, 0, w, kDimBarLabels);
    TovraText::paint(p, labels, leftLabel(), side(left), one);
    TovraText::paint(p, labels, rightLabel(), side(!left), {.alignment = Qt::AlignRight | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    const TovraTextStyle mid = TovraContext::body(c, {.color = c.inkSoft, .size = 11});
    TovraText::paint(p, labels, dimCopy().value(m_score.dim).title, mid,
                     {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});

    const QRectF track(0, kDimBarLabels + 6, w, kDimBarTrack);
    QPainterPath clip;
    clip.addRoundedRect(track, kDimBarTrack / 2.0, kDimBarTrack / 2.0);
    // The rounded clip lets two plain rectangles form a pill with a straight seam. It has to be
    // undone by the restore below, or the band line under the track would be cut away.
    p.save();
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    // At width 320 and pctLeft 65 the seam falls at 208, leaving 112 for the right. The right part
    // is drawn as the remainder, so the track is filled without a gap even if rounded percentages
    // don't add up to 100.
    const double split = w * m_score.pctLeft / 100.0;
    if (m_score.pctLeft > 0) {
        p.setBrush(left ? c.accent : c.accentLt);
        p.drawRect(QRectF(track.left(), track.top(), split, track.height()));
    }
    if (m_score.pctRight > 0) {
        p.setBrush(left ? c.accentLt : c.accent);
        p.drawRect(QRectF(track.left() + split, track.top(), w - split, track.height()));
    }
    p.restore();
    const QString band = bandLine();
    if (!band.isEmpty()) {
        const TovraTextStyle s = TovraContext::body(c, {.color = c.stamp, .size = 11});
        // The track ends at 34, so the text starts at 37 and has 14 of height, ending at the 51
        // that sizeHint reserved.
        TovraText::paint(p, QRectF(0, track.bottom() + 3, w, kDimBarBand - 3), band, s, one);
    }
}

// Colours are read inside paintEvent, so a repaint is enough; the event still goes on to QWidget.
bool DimBar::event(QEvent* e) {
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

// ---------------------------------------------------------------- type header

TypeHeaderCard::TypeHeaderCard(const QString& displayType, const TypeContent& content, QWidget* parent)
    : TovraCard(nullptr, parent) {
    setObjectName(u"mbti-type-header"_s);
    setFocusPolicy(Qt::NoFocus);
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* type = new TovraLabel(displayType, [](const TovraColors& c) {
        return TovraContext::display(c.accentInk, 44);
    });
    type->setObjectName(u"mbti-display-type"_s);
    type->setAlignment(Qt::AlignCenter);
    col->addWidget(type);
    auto* name = heading(content.name + u" · "_s + content.group, 20);
    name->setAlignment(Qt::AlignCenter);
    col->addWidget(name);
    auto* tagline = text(content.tagline, 15, role(&TovraColors::ink2), 400, 1.6);
    tagline->setAlignment(Qt::AlignCenter);
    col->addWidget(tagline);
    // Without keywords both the wrap and its extra spacing are left out, so no blank band remains
    // under the tagline.
    if (!content.keywords.isEmpty()) {
        auto* wrap = new TovraWrap(8);
        for (const QString& k : content.keywords) {
            wrap->addWidget(reportPill(k));
        }
        auto* centre = new QHBoxLayout;
        // Equal stretches on both sides keep the group of pills centred.
        centre->addStretch();
        centre->addWidget(wrap);
        centre->addStretch();
        col->addSpacing(4);
        col->addLayout(centre);
    }
    setChild(inner);
    setPadding(QMargins(20, 24, 20, 22));
}

// ---------------------------------------------------------------- persona

ResultPersonaCard::ResultPersonaCard(const MbtiResult& result, const MbtiBank& bank, const TypeContent& content,
                                     const std::optional<QString>& confirmedType, QWidget* parent)
    : TovraCard(nullptr, parent) {
    setObjectName(u"mbti-persona"_s);
    setFocusPolicy(Qt::NoFocus);
    // All derived text is computed here once; the rest of the constructor only lays it out. The
    // builder takes the same inputs in a different order from this constructor.
    const MbtiPersona persona = buildMbtiPersona(bank, confirmedType, content, result);
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(reportIcon(Glyph::fingerprint, 20, &TovraColors::accentInk), 0, Qt::AlignVCenter);
    head->addWidget(heading(u"你的专属人格切片"_s, 18, role(&TovraColors::accentInk)), 1);
    col->addLayout(head);
    auto* headline = new TovraLabel(persona.headline, [](const TovraColors& c) {
        return TovraContext::heading(c, {.height = 1.35, .size = 20});
    });
    headline->setWordWrap(true);
    headline->setObjectName(u"mbti-persona-headline"_s);
    col->addWidget(headline);
    col->addWidget(text(persona.portrait, 15, role(&TovraColors::ink2), 400, 1.75));
    auto* traits = new TovraWrap(7);
    for (const QString& t : persona.traits) {
        traits->addWidget(reportPill(t));
    }
    col->addWidget(traits);

    auto* boxInner = new QWidget;
    auto* box = new QVBoxLayout(boxInner);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    auto* focus = new TovraLabel(persona.focusLine, [](const TovraColors& c) {
        return TovraContext::heading(c, {.color = c.accentInk, .height = 1.45, .size = 14});
    });
    focus->setWordWrap(true);
    box->addWidget(focus);
    box->addWidget(text(persona.balanceNote, 12, role(&TovraColors::ink2), 400, 1.6));
    // The emotion note is optional, so it is dereferenced only when present, and the box simply
    // ends after the balance note otherwise.
    if (persona.emotionNote) box->addWidget(text(*persona.emotionNote, 12, role(&TovraColors::ink2), 400, 1.6));
    auto* tinted = new TovraTintBox(boxInner, {.fill = role(&TovraColors::tintYellow), .border = {},
                                               .radius = AppRadii::inner()});
    tinted->setObjectName(u"mbti-persona-box"_s);
    tinted->setFocusPolicy(Qt::NoFocus);
    col->addWidget(tinted);

    auto* tip = new QHBoxLayout;
    tip->setSpacing(8);
    tip->addWidget(reportIcon(Glyph::calendar, 15, &TovraColors::stamp), 0, Qt::AlignTop);
    tip->addWidget(text(persona.tip, 12, role(&TovraColors::ink2), 400, 1.65), 1);
    col->addLayout(tip);
    setChild(inner);
    setPadding(QMargins(20, 18, 20, 18));
}

// ---------------------------------------------------------------- sections

TypeReportSections::TypeReportSections(const TypeContent& content, QWidget* parent) : QWidget(parent) {
    setObjectName(u"mbti-sections"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    col->addWidget(bulletCard(u"你的优势"_s, content.strengths, Glyph::star));
    col->addWidget(bulletCard(u"容易踩的坑"_s, content.pitfalls, Glyph::warning));

    QVBoxLayout* scenes = nullptr;
    TovraCard* sceneCard = card(&scenes, 8);
    scenes->addWidget(sectionTitle(u"场景里的你"_s, Glyph::place));
    // A list rather than a map, because its order is the display order. The first of each pair is
    // the lookup key, the second the title shown.
    const QList<std::pair<QString, QString>> order = {
        {u"work"_s, u"学习与工作"_s}, {u"love"_s, u"恋爱与亲密"_s}, {u"social"_s, u"朋友与社交"_s},
        {u"stress"_s, u"压力下的你"_s}};
    for (const auto& [key, title] : order) {
        const auto scene = content.scene(key);
        // A scene with no text drops its title and spacing too. The card itself is still added if
        // none is found.
        if (!scene) continue;
        scenes->addSpacing(4);
        scenes->addWidget(text(title, 15, role(&TovraColors::accentInk), 700));
        scenes->addWidget(text(*scene, 15, role(&TovraColors::ink2), 400, 1.7));
    }
    col->addWidget(sceneCard);

    QVBoxLayout* stack = nullptr;
    TovraCard* stackCard = card(&stack, 8);
    stack->addWidget(sectionTitle(u"你的内在工作方式（进阶）"_s, Glyph::psychology));
    // The entries are joined in their stored order, so A, B, C becomes "A → B → C".
    stack->addWidget(text(content.stack.join(u" → "_s), 12, role(&TovraColors::inkSoft), 500));
    stack->addWidget(text(content.stackText, 15, role(&TovraColors::ink2), 400, 1.7));
    col->addWidget(stackCard);

    col->addWidget(bulletCard(u"给自己的小建议"_s, content.growth, Glyph::leaf));
}
