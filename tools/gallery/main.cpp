// Renders every basic control in every state into PNG sheets: light, dark,
// a field tone, and the transparent glass variant.
//   QT_QPA_PLATFORM=offscreen build/tools/gallery --out DIR
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <functional>

#include "state/app_state.h"
#include "theme/fonts.h"
#include "theme/glass.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/tovra_label.h"
#include "widgets/back_pill.h"
#include "widgets/app_icon.h"
#include "widgets/field_scope.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/module_rail.h"
#include "widgets/pill_action.h"
#include "widgets/pan_zoom_view.h"
#include "widgets/voice_bubble.h"
#include "widgets/pressable.h"
#include "widgets/pull_refresh.h"
#include "widgets/star_rating.h"
#include "games/game_identity.h"
#include "games/ridezidaru/ui/ringwave_controls.h"
#include "games/ui/game_identity_scope.h"
#include "games/ui/play_page.h"
#include "games/ui/word_kit_views.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/text_view.h"
#include "widgets/toggles.h"
#include "widgets/tovra_slider.h"
#include "motion.h"
#include "popups.h"

namespace {

// The size of one control's cell on the state sheet. The margins in cell() leave 182 x 76 px for
// the control, so the 180 px long-label button just fits; a wider control needs a wider cell.
constexpr int kCellW = 210;
constexpr int kCellH = 96;

// A caption painted in the sheet's ink.
class Caption : public QWidget {
public:
    // A strong caption uses the full ink at weight 700, others the soft ink at 400. The class
    // offers no size hint, so callers fix a width or height where the layout must keep room for
    // the text.
    Caption(const QString& text, bool strong, QWidget* parent = nullptr)
        : QWidget(parent), m_text(text), m_strong(strong) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Colours are looked up at paint time instead of being stored, because a sheet and its
        // captions are built before render() places them inside a field scope.
        const TovraColors c = TovraContext::c(this);
        TovraText::paint(p, QRectF(rect()).adjusted(4, 0, -4, 0), m_text,
                         TovraContext::body(c, {.color = m_strong ? c.ink : c.inkSoft, .size = 12,
                                                .weight = m_strong ? 700 : 400}),
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 2});
    }

private:
    QString m_text;
    bool m_strong;
};

// The page a sheet sits on: the palette's bg, or the field's fill.
class Sheet : public QWidget {
public:
    // Empty means the plain palette. The builders set it before the first paint; since it is a
    // bare field, changing it later would also need a call to update().
    std::optional<FieldTone> tone;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), TovraContext::c(parentWidget() ? parentWidget() : this).bg);
        if (tone) {
            // The field's fill is worked out from the theme's own colours, not from those looked
            // up through a widget, and it covers the background painted just before.
            const TovraColors base = TovraContext::theme().colors();
            p.fillRect(rect(), TovraFieldX::field(base, *tone).fill);
        }
    }
};

// A scene for the pan-and-zoom viewer: a 320 x 220 grid of cells.
class GalleryPanZoom : public TovraPanZoomView {
protected:
    void paintScene(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.fillRect(QRectF(0, 0, 320, 220), c.surface2);
        // 16 x 11 squares of 20 px fill the scene exactly. Two of any five neighbouring squares in
        // a row are coloured, and the pattern shifts from row to row: the first row starts with
        // columns 0, 2 and 5, the second with 1 and 3. That makes panning and scaling visible, and
        // the picture is the same on each run.
        for (int r = 0; r < 11; ++r)
            for (int k = 0; k < 16; ++k)
                if ((r * 7 + k * 3) % 5 < 2) p.fillRect(QRectF(k * 20 + 2, r * 20 + 2, 16, 16), c.accent);
        p.setPen(c.line);
        p.drawRect(QRectF(0, 0, 320, 220));
    }
};

// Wraps a control so that the grid keeps even columns whatever the control's size. The centre
// alignment leaves the control at its own size instead of stretching it, and the layout makes it a
// child of the returned widget, which in turn has no parent until the grid takes it.
QWidget* cell(QWidget* control) {
    auto* w = new QWidget;
    w->setFixedSize(kCellW, kCellH);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(14, 10, 14, 10);
    l->addWidget(control, 0, Qt::AlignCenter);
    return w;
}

enum class Col { Rest, Hover, Pressed, Focused, Disabled };
// The order here is the order of the columns. The loops in pressableSheet() count to 5, so a new
// state needs an entry here, a name in colName(), a wider loop and, unless it is a resting look, a
// preview state.
const Col kCols[] = {Col::Rest, Col::Hover, Col::Pressed, Col::Focused, Col::Disabled};

using Maker = std::function<Pressable*(bool enabled)>;

// The row keeps a recipe rather than a widget, because a widget can sit in just one cell. The
// sheet calls make once per column and passes false for the disabled one.
struct Row {
    QString name;
    Maker make;
};

// Each row turns a control on or off through that control's own setter, so a new row has to map
// enabled to whichever call its class uses. The rows appear on the sheet in the order they are
// appended.
QList<Row> pressableRows() {
    QList<Row> rows;
    const QStringList names = {"primary", "accent", "mint", "danger", "outline", "ghost", "surface", "ink", "glass"};
    const QStringList labels = {"保存", "继续", "完成", "删除", "取消", "稍后", "更多", "下一组", "上一组"};
    // i picks the name, the label and, by a cast, the style. The names are therefore right only
    // while they follow the order of the TovraButtonStyle values, and a new style needs an entry
    // in both lists and a higher bound.
    for (int i = 0; i < 9; ++i) {
        // labels is captured by copy because the lambda is called after this function has
        // returned.
        rows.append({QStringLiteral("TovraButton · %1").arg(names[i]), [i, labels](bool enabled) {
                         auto* b = new TovraButton(labels[i], TovraButtonStyle(i));
                         if (i == 0) b->setIcon(QStringLiteral("check"));
                         if (i == 6) b->setIcon(QStringLiteral("more_horiz"));
                         b->setHeight(44);
                         // No click is connected anywhere on the sheet, so this flag alone tells
                         // the button whether to look usable.
                         b->setHasHandler(enabled);
                         return b;
                     }});
    }
    rows.append({QStringLiteral("TovraButton · 忙碌"), [](bool enabled) {
                     auto* b = new TovraButton(QStringLiteral("上传中"), TovraButtonStyle::primary);
                     b->setHeight(44);
                     // Busy and enabled are set separately, so the last column shows a busy button
                     // that has no handler as well.
                     b->setBusy(true);
                     b->setHasHandler(enabled);
                     return b;
                 }});
    rows.append({QStringLiteral("TovraButton · 长标签"), [](bool enabled) {
                     auto* b = new TovraButton(QStringLiteral("一个很长很长很长的按钮标签"), TovraButtonStyle::accent);
                     b->setHeight(40);
                     // The fixed width keeps the long text from widening the button, so the row
                     // shows how a label copes with too little room.
                     b->setWidth(180);
                     b->setHasHandler(enabled);
                     return b;
                 }});
    rows.append({QStringLiteral("返回胶囊 (makeTovraBackPill)"), [](bool enabled) {
                     auto* b = makeTovraBackPill(nullptr);
                     b->setActive(enabled);
                     return b;
                 }});
    rows.append({QStringLiteral("AccentButton"), [](bool enabled) {
                     auto* b = new AccentButton(QStringLiteral("确定"));
                     b->setWidth(160);
                     b->setHasHandler(enabled);
                     return b;
                 }});
    rows.append({QStringLiteral("AccentButton · outline"), [](bool enabled) {
                     auto* b = new AccentButton(QStringLiteral("取消"));
                     b->setWidth(160);
                     b->setOutline(true);
                     b->setHasHandler(enabled);
                     return b;
                 }});
    rows.append({QStringLiteral("AccentButton · danger"), [](bool enabled) {
                     auto* b = new AccentButton(QStringLiteral("删除"));
                     b->setWidth(160);
                     b->setDanger(true);
                     b->setHasHandler(enabled);
                     return b;
                 }});
    rows.append({QStringLiteral("AccentButton · gradient"), [](bool enabled) {
                     auto* b = new AccentButton(QStringLiteral("开始短休"));
                     b->setWidth(160);
                     b->setGradient(true);
                     b->setHasHandler(enabled);
                     return b;
                 }});
    rows.append({QStringLiteral("AccentButton · 忙碌"), [](bool enabled) {
                     auto* b = new AccentButton(QStringLiteral("重试"));
                     b->setWidth(160);
                     b->setBusy(true);
                     b->setHasHandler(enabled);
                     return b;
                 }});
    rows.append({QStringLiteral("TovraGlassIconButton"), [](bool enabled) {
                     auto* b = new TovraGlassIconButton(QStringLiteral("close"), QStringLiteral("关闭"), 40);
                     b->setActive(enabled);
                     return b;
                 }});
    rows.append({QStringLiteral("TovraPillAction"), [](bool enabled) {
                     auto* b = new TovraPillAction(QStringLiteral("favorite"), QStringLiteral("点赞 3"));
                     b->setActive(enabled);
                     return b;
                 }});
    rows.append({QStringLiteral("TovraPillAction · 选中"), [](bool enabled) {
                     auto* b = new TovraPillAction(QStringLiteral("favorite"), QStringLiteral("点赞 12"));
                     b->setOn(true);
                     b->setActive(enabled);
                     return b;
                 }});
    rows.append({QStringLiteral("TovraPillAction · 角标"), [](bool enabled) {
                     auto* b = new TovraPillAction(QStringLiteral("settings"), QStringLiteral("收件箱"));
                     b->setFilled(true);
                     b->setLarge(true);
                     b->setBadge(QStringLiteral("99+"), 24);
                     b->setActive(enabled);
                     return b;
                 }});
    rows.append({QStringLiteral("VoiceBubble"), [](bool enabled) {
                     // The source holds a data header with no audio after it, which is enough here
                     // because the bubble is drawn and not played.
                     auto* b = new VoiceBubble(QStringLiteral("data:audio/mp4;base64,"), 12, true, 176);
                     b->setActive(enabled);
                     return b;
                 }});
    rows.append({QStringLiteral("TovraCard · 可点按"), [](bool enabled) {
                     auto* label = new Caption(QStringLiteral("今日待办 3 项"), true);
                     auto* c = new TovraCard(label);
                     c->setPadding(QMargins(16, 12, 16, 12));
                     // The caption inside reports no size of its own, so the card's size is fixed
                     // rather than left to its content.
                     c->setFixedSize(170, 64);
                     c->setTappable(enabled);
                     return c;
                 }});
    // The ring-wave board's controls (drawn for its dark pond).
    rows.append({QStringLiteral("RingCircleButton"), [](bool enabled) {
                     auto* b = new RingCircleButton(QStringLiteral("撤销"), 50, 1);
                     // This setter describes the disabled look, so the flag is inverted, unlike in
                     // the rows around it.
                     b->setDisabledLook(!enabled);
                     return b;
                 }});
    rows.append({QStringLiteral("RingPrimaryButton"), [](bool enabled) {
                     auto* b = new RingPrimaryButton(QStringLiteral("入 水"), 1);
                     b->setHasHandler(enabled);
                     return b;
                 }});
    rows.append({QStringLiteral("RingKnockButton"), [](bool enabled) {
                     auto* b = new RingKnockButton(72, 1);
                     b->setAvailable(enabled);
                     return b;
                 }});
    rows.append({QStringLiteral("RingLevelTile"), [](bool enabled) {
                     auto* b = new RingLevelTile(3, QStringLiteral("微澜"), 1);
                     // Both flags follow enabled, so they drop together in the disabled column.
                     b->setState(enabled, false, enabled, 2);
                     b->setFixedSize(64, 66);
                     return b;
                 }});
    // The word games' send button (in the idiom game's colours) and the
    // play draw's ghost pill.
    rows.append({QStringLiteral("WordSendButton"), [](bool enabled) {
                     auto* b = new WordSendButton;
                     // The button stands here without a game page around it, so the game's
                     // identity is attached to the button itself.
                     GameIdentityScope::set(b, identityOf(QStringLiteral("gidiom")));
                     b->setEnabledButton(enabled);
                     b->setActive(enabled);
                     return b;
                 }});
    rows.append({QStringLiteral("PlayGhostButton"), [](bool enabled) {
                     auto* b = new PlayGhostButton(QStringLiteral("刷新"),
                                                   QStringLiteral("<path d=\"M21 12a9 9 0 1 1-2.64-6.36\"/><path d=\"M21 3v6h-6\"/>"));
                     b->setActive(enabled);
                     return b;
                 }});
    return rows;
}

QString colName(Col c) {
    switch (c) {
    case Col::Rest: return QStringLiteral("静止");
    case Col::Hover: return QStringLiteral("悬停");
    case Col::Pressed: return QStringLiteral("按下");
    case Col::Focused: return QStringLiteral("聚焦");
    case Col::Disabled: return QStringLiteral("停用");
    }
    // Reached only by a value outside the enum. The switch has no default, which lets compilers
    // warn when a new state has no name.
    return {};
}

// Every Pressable row in the five states.
QWidget* pressableSheet(std::optional<FieldTone> tone) {
    // Row 0 holds the state names and column 0 the control names, so the control for row r and
    // state c lands at r + 1, c + 1.
    auto* sheet = new Sheet;
    sheet->tone = tone;
    auto* grid = new QGridLayout(sheet);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setSpacing(0);
    grid->addWidget(new Caption(QStringLiteral("控件 / 状态"), true), 0, 0);
    for (int c = 0; c < 5; ++c) {
        auto* cap = new Caption(colName(kCols[c]), true);
        cap->setFixedHeight(28);
        grid->addWidget(cap, 0, c + 1);
    }
    const QList<Row> rows = pressableRows();
    for (int r = 0; r < rows.size(); ++r) {
        auto* name = new Caption(rows[r].name, false);
        name->setFixedWidth(170);
        grid->addWidget(name, r + 1, 0);
        for (int c = 0; c < 5; ++c) {
            // The disabled look comes from the maker, not from a preview state, so that column
            // shows what the control itself does when it is switched off.
            Pressable* p = rows[r].make(kCols[c] != Col::Disabled);
            grid->addWidget(cell(p), r + 1, c + 1);
            Pressable::State s;
            if (kCols[c] == Col::Hover) s = Pressable::Hovered;
            // A pressed control also has the pointer over it, so both flags are set, as they would
            // be in real use.
            if (kCols[c] == Col::Pressed) s = Pressable::Hovered | Pressable::Pressed;
            if (kCols[c] == Col::Focused) s = Pressable::Focused;
            // The state is stored, not applied: render() reads it back once the sheet is on screen
            // and real focus has been cleared. Rest and disabled store 0, which still counts as a
            // valid value, so their controls are reset explicitly.
            p->setProperty("_preview", int(s));
        }
    }
    return sheet;
}

// Fields, chips, glass, headings and figures, each in its looks.
QWidget* staticSheet(std::optional<FieldTone> tone) {
    auto* sheet = new Sheet;
    sheet->tone = tone;
    auto* grid = new QGridLayout(sheet);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(20);
    int row = 0;
    // Adds one row: the caption in column 0, the widgets from column 1 on. It advances row itself,
    // so the order of the calls below is the order on the sheet, and a block can be moved or
    // removed without renumbering.
    auto add = [&](const QString& name, QList<QWidget*> ws) {
        auto* cap = new Caption(name, false);
        cap->setFixedWidth(150);
        grid->addWidget(cap, row, 0);
        for (int i = 0; i < ws.size(); ++i) grid->addWidget(ws[i], row, i + 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    };
    // Focus is a preview on the frame, because real focus belongs to one widget at a time while
    // several fields here have to look focused. Text is set only when there is some, so an empty
    // one leaves the hint to show.
    auto field = [](const QString& label, const QString& hint, const QString& text, bool focus, bool enabled,
                    bool obscure = false, int lines = 1) {
        auto* f = new TovraField({.label = label, .hint = hint, .obscure = obscure, .maxLines = lines, .enabled = enabled});
        f->setFixedWidth(230);
        if (!text.isEmpty()) f->setText(text);
        f->frame()->setPreviewFocused(focus);
        return f;
    };
    add(QStringLiteral("TovraField"),
        {field(QStringLiteral("昵称"), QStringLiteral("请输入昵称"), {}, false, true),
         field(QStringLiteral("昵称 · 聚焦"), QStringLiteral("请输入昵称"), QStringLiteral("小鹿"), true, true),
         field(QStringLiteral("密码"), {}, QStringLiteral("secret"), false, true, true),
         field(QStringLiteral("停用"), QStringLiteral("不可编辑"), {}, false, false)});
    {
        auto* suffix = new TovraChip(QStringLiteral("元"));
        auto* money = field(QStringLiteral("金额"), QStringLiteral("0.00"), QStringLiteral("128.50"), false, true);
        money->setSuffix(suffix);
        auto* nick = field(QString(), QString(), QStringLiteral("小鱼"), false, true);
        nick->setPrefix(new TovraLabel(QStringLiteral("游客·"), TovraLabel::body(15, [](const TovraColors& c) { return c.ink2; })));
        add(QStringLiteral("TovraField · 多行 / 后缀 / 前缀"),
            {field(QStringLiteral("备注"), QStringLiteral("写点什么…"), QStringLiteral("第一行\n第二行"), false, true, false, 3),
             field(QStringLiteral("备注 · 聚焦"), QStringLiteral("写点什么…"), {}, true, true, false, 3), money, nick});
    }
    {
        // Without a label and without room for one (a label sits beside it).
        auto* bare = new TovraField({.hint = QStringLiteral("例如：番茄牛腩"), .labelRoom = false});
        bare->setFixedWidth(230);
        add(QStringLiteral("TovraField · 无标签位"), {bare});
    }
    {
        auto* a = new TovraTextField(QStringLiteral("搜索城市，如 北京 / 上海"), QStringLiteral("search"));
        a->setFixedWidth(300);
        auto* b = new TovraTextField(QStringLiteral("搜索城市，如 北京 / 上海"), QStringLiteral("search"));
        b->setFixedWidth(300);
        b->lineEdit()->setText(QStringLiteral("杭州"));
        b->frame()->setPreviewFocused(true);
        add(QStringLiteral("TovraTextField"), {a, b});
    }
    {
        auto* c1 = new TovraChip(QStringLiteral("默认"));
        auto* c2 = new TovraChip(QStringLiteral("强调"));
        // Read once while building, unlike the colour functions used elsewhere on this sheet. This
        // works because main() applies the theme first and builds new sheets for each look; in a
        // field look these values still come from the base theme.
        const TovraColors c = TovraContext::theme().colors();
        c2->setFill(c.accentLt);
        c2->setBorder(c.accent);
        c2->setTextColor(c.accentInk);
        auto* c3 = new TovraChip(QStringLiteral("11 号字"));
        c3->setFontSize(11);
        auto* c4 = new TovraChip(QStringLiteral("9 号"));
        c4->setFontSize(9);
        c4->setPadding(8, 4);
        add(QStringLiteral("TovraChip"), {c1, c2, c3, c4});
    }
    {
        auto* s1 = new TovraSwitch(false);
        auto* s2 = new TovraSwitch(true);
        auto* t1 = new TovraTickBox(false);
        auto* t2 = new TovraTickBox(true);
        t2->setOnColor(TovraContext::theme().colors().stamp);
        auto* text = new TovraTextView(QStringLiteral("纯文本段落，跟随主题"), [](const QWidget* w) { return TovraContext::body(w); });
        add(QStringLiteral("TovraSwitch / TovraTickBox / TovraTextView"), {s1, s2, t1, t2, text});
    }
    {
        auto* a = new TovraSlider(0, 100);
        a->setFixedWidth(220);
        a->setValue(35);
        auto* b = new TovraSlider(0, 100);
        b->setFixedWidth(220);
        b->setValue(80);
        b->setFocus();
        add(QStringLiteral("TovraSlider"), {a, b});
    }
    {
        auto* wrap = new TovraWrap(8);
        wrap->addWidget(new TovraHintChip(QStringLiteral("小游戏"), QStringLiteral("14 款原生小游戏")));
        wrap->addWidget(new TovraHintChip(QStringLiteral("资源库"), QStringLiteral("Mod / 工具 / 外设驱动")));
        wrap->addWidget(new TovraHintChip(QStringLiteral("效率工具"), QStringLiteral("番茄钟 / 天气 / 打卡")));
        // The width is fixed because it decides where the chips break onto a new line.
        wrap->setFixedWidth(360);
        add(QStringLiteral("TovraHintChip, TovraWrap"), {wrap});
    }
    {
        auto* on = new TovraChoiceChip(QStringLiteral("如签所说"));
        on->setSelected(true);
        auto* off = new TovraChoiceChip(QStringLiteral("走了自己的路"));
        auto* focused = new TovraChoiceChip(QStringLiteral("不想归类"));
        // Set directly, without the _preview property. render() skips controls that lack the
        // property, so this state is left as it is.
        focused->setPreviewState(Pressable::Focused);
        add(QStringLiteral("TovraChoiceChip: selected, not, focused"), {on, off, focused});
    }
    {
        auto* three = new TovraStarRating(3);
        auto* one = new TovraStarRating(1);
        auto* focused = new TovraStarRating(5);
        focused->star(5)->setPreviewState(Pressable::Focused);
        add(QStringLiteral("TovraStarRating: 3, 1, 5 (focused)"), {three, one, focused});
    }
    {
        auto* plain = new TovraTintBox(new QLabel(QStringLiteral("一个浅色的框")),
                                       {.fill = [](const TovraColors& c) { return c.tintYellow; },
                                        .border = [](const TovraColors& c) { return c.line; }});
        auto* tap = new TovraTintBox(new QLabel(QStringLiteral("可以点的框")),
                                     {.fill = [](const TovraColors& c) { return c.accentLt; }, .border = {}});
        tap->setTappable(true);
        tap->setPreviewState(Pressable::Hovered);
        add(QStringLiteral("TovraTintBox: plain, tappable (hovered)"), {plain, tap});
    }

    {
        auto glass = [](TovraGlassMaterial m, const QString& text, bool floating = false) -> QWidget* {
            auto* cap = new Caption(text, true);
            // The floating kind takes no material, so m has no effect when floating is true.
            TovraGlass* g = floating ? new TovraFloatingGlass(cap, 22) : new TovraGlass(cap, 22, m);
            g->setPadding(QMargins(16, 10, 16, 10));
            g->setFixedSize(180, 70);
            return g;
        };
        auto* panel = new TovraGlassPanel(new Caption(QStringLiteral("面板 · 易读"), true), 22);
        panel->setReadableText(true);
        panel->setWhiteVeil(true);
        panel->setPadding(QMargins(16, 10, 16, 10));
        panel->setFixedSize(180, 70);
        add(QStringLiteral("TovraGlass"), {glass(TovraGlassMaterial::regular, QStringLiteral("regular")),
                                            glass(TovraGlassMaterial::clear, QStringLiteral("clear")),
                                            glass(TovraGlassMaterial::regular, QStringLiteral("floating"), true), panel});
    }
    {
        auto* card = new TovraCard(new Caption(QStringLiteral("卡片 · 不可点按，内边距 24"), true));
        card->setFixedSize(260, 90);
        auto* icons = new QWidget;
        auto* il = new QHBoxLayout(icons);
        il->setContentsMargins(6, 6, 6, 6);
        il->setSpacing(10);
        auto* dockRow = new QWidget;
        auto* dl = new QHBoxLayout(dockRow);
        dl->setContentsMargins(20, 0, 20, 0);
        for (const char* n : {"add", "search", "edit", "share", "delete"}) dl->addWidget(new AppIcon(QString::fromLatin1(n), 22));
        auto* dock = new TovraDock(240, 56, dockRow);
        for (const char* n : {"favorite", "settings", "content_copy", "arrow_back", "chevron_right"})
            il->addWidget(new AppIcon(QString::fromLatin1(n), 24));
        // AppIcon is given path markup here instead of a name, so the row shows both ways of
        // choosing an icon.
        il->addWidget(new AppIcon(QStringLiteral("<path d=\"M18 6 6 18\"/><path d=\"m6 6 12 12\"/>"), 24));
        add(QStringLiteral("TovraCard · TovraDock · AppIcon"), {card, dock, icons});
    }
    {
        auto* header = new TovraSectionHeader(QStringLiteral("本周回顾"), 18, new TovraChip(QStringLiteral("全部")));
        header->setFixedWidth(300);
        auto* title = new TovraPageTitle(QStringLiteral("计划"));
        title->setFixedWidth(200);
        add(QStringLiteral("TovraSectionHeader · TovraPageTitle"), {header, title});
    }
    {
        auto* stats = new QWidget;
        auto* sl = new QHBoxLayout(stats);
        sl->setSpacing(28);
        sl->addWidget(new TovraStat(QStringLiteral("连续打卡"), QStringLiteral("12 天")));
        sl->addWidget(new TovraStat(QStringLiteral("本月支出"), QStringLiteral("¥1,284")));
        // A fractional and a negative number, so that decimals and the sign both appear.
        auto* count = new TovraCountUp(12.5);
        auto* count2 = new TovraCountUp(-2.5);
        auto* bars = new QWidget;
        bars->setFixedWidth(240);
        auto* bl = new QVBoxLayout(bars);
        bl->setSpacing(10);
        // Empty, partly filled, and a value above 1 to show how the bar treats more than a full
        // amount.
        for (double v : {0.0, 0.35, 1.4}) bl->addWidget(new TovraProgressBar(v));
        auto* bar = new TovraProgressBar(0.6);
        const TovraColors c = TovraContext::theme().colors();
        bar->setColors(c.mint, c.mintSoft);
        bl->addWidget(bar);
        add(QStringLiteral("TovraStat · TovraCountUp · TovraProgressBar"), {stats, count, count2, bars});
    }
    {
        auto* d = new TovraDivider;
        d->setFixedWidth(300);
        add(QStringLiteral("TovraDivider"), {d});
    }
    {
        // Pulled half-way, past the threshold, and refreshing, over a list's top.
        auto make = [](double pulled, bool refreshing) {
            auto* list = new TovraCard;
            list->setFixedSize(200, 120);
            // The pull indicator is built on the card, and the preview holds it at a given
            // distance, so no gesture is needed. The three calls below stand at 0.55, 1.2 and 1
            // times the threshold, the last one refreshing.
            auto* pull = new TovraPullRefresh(list);
            pull->setPreview(pulled, refreshing);
            return list;
        };
        add(QStringLiteral("TovraPullRefresh"), {make(TovraPullRefresh::kThreshold * 0.55, false),
                                                 make(TovraPullRefresh::kThreshold * 1.2, false),
                                                 make(TovraPullRefresh::kThreshold, true)});
    }
    {
        auto* h = new TovraDragHandle;
        h->setFixedWidth(300);
        add(QStringLiteral("TovraDragHandle"), {h});
    }
    {
        // Handed to the rail as its text style: the rail supplies the widget, size, weight and
        // colour, and this turns them into the app's body font.
        auto style = [](const QWidget* w, double size, int weight, const QColor& color) {
            return TovraContext::body(w, {.color = color, .size = size, .weight = weight});
        };
        auto* rail = new ModuleRail(QStringLiteral("模块"),
                                    {{QStringLiteral("a"), QStringLiteral("首页"), QStringLiteral("<path d=\"M3 10.5 12 3l9 7.5\"/>")},
                                     {QStringLiteral("b"), QStringLiteral("记一笔"), QStringLiteral("<path d=\"M12 5v14M5 12h14\"/>")}},
                                    QStringLiteral("a"), QStringLiteral("页脚一行"), std::nullopt, style);
        rail->setFixedHeight(480);
        add(QStringLiteral("ModuleRail"), {rail});
    }
    {
        // The pan-and-zoom viewer over a scene larger than its room: at rest, and zoomed out.
        auto make = [](double scale, QPointF offset) {
            auto* v = new GalleryPanZoom;
            v->setFixedSize(220, 140);
            // The limits come before the view, so the scales used below, 1 and 0.5, fall inside
            // the range when they are set. At 1 the 320 x 220 scene is larger than the 220 x 140
            // viewer; at 0.5 it is 160 x 110 and fits.
            v->setScaleLimits(0.25, 3);
            v->setView(scale, offset);
            return v;
        };
        add(QStringLiteral("TovraPanZoomView"), {make(1, {-20, -10}), make(0.5, {30, 10})});
    }
    return sheet;
}

// Takes over content: the layout makes it a child of host, which lives on the stack, so the whole
// sheet is destroyed on return. Callers must pass a new parentless widget each time and not use it
// afterwards.
void render(QWidget* content, std::optional<FieldTone> tone, const QString& path) {
    QWidget host;
    auto* l = new QVBoxLayout(&host);
    l->setContentsMargins(0, 0, 0, 0);
    QWidget* top = content;
    // The scope goes between host and sheet, so the controls find the field's colours above them.
    // Without a tone the sheet is placed in host directly.
    if (tone) top = new TovraFieldScope(*tone, content);
    l->addWidget(top);
    // Shown before it is measured, so that styles and layouts have been applied when the size
    // hints are read. The second round of events lets the layout settle into the new size.
    host.show();
    QApplication::processEvents();
    host.resize(host.sizeHint().expandedTo(host.minimumSizeHint()) + QSize(0, 24));
    QApplication::processEvents();
    // No control keeps the real focus: the sheet shows focus where it says so.
    if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
    // Comes after the focus has been cleared and the events handled, so that neither can overwrite
    // a preview. The search covers all levels, which reaches the controls nested inside cells.
    for (Pressable* p : host.findChildren<Pressable*>()) {
        const QVariant v = p->property("_preview");
        if (v.isValid()) p->setPreviewState(Pressable::State(v.toInt()));
    }
    // Must follow the previews, because a change of state may start an animation. Settling them
    // here captures the final look instead of the first frame of a transition.
    Motion::settleAll();
    QApplication::processEvents();
    // Twice the pixels with a ratio of 2 gives a sharper picture while painting stays in widget
    // units: a host of 1300 x 800 becomes 2600 x 1600 pixels.
    QImage img(host.size() * 2, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2);
    // A new QImage holds undefined pixels, so it is cleared before anything is painted on it.
    img.fill(Qt::transparent);
    host.render(&img);
    img.save(path);
    qInfo("%s", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Comes before any sheet is built, since size hints depend on the fonts.
    installTovraFonts();
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({QStringLiteral("out"), QStringLiteral("Folder for the PNG sheets."), QStringLiteral("DIR"),
                   QStringLiteral("gallery")});
    cli.process(app);
    const QString out = cli.value(QStringLiteral("out"));
    QDir().mkpath(out);
    // Each look produces two PNGs, ten in all. The name becomes part of the file name, so it must
    // be unique or a later look overwrites an earlier one.
    struct Look { QString name; bool dark; std::optional<FieldTone> tone; TovraGlassVariant variant; } looks[] = {
        {QStringLiteral("light"), false, std::nullopt, TovraGlassVariant::tinted},
        {QStringLiteral("dark"), true, std::nullopt, TovraGlassVariant::tinted},
        {QStringLiteral("field-warm"), false, FieldTone::warm, TovraGlassVariant::tinted},
        {QStringLiteral("dark-transparent"), true, std::nullopt, TovraGlassVariant::transparent},
        {QStringLiteral("light-transparent"), false, std::nullopt, TovraGlassVariant::transparent},
    };
    for (const Look& l : looks) {
        // The theme and glass variant are set before the sheets are built, because some controls
        // copy theme colours in their setup. For the same reason a sheet can't be built once and
        // rendered in several looks.
        TovraContext::applyAppTheme(l.dark);
        AppState::glassVariantNotifier().setValue(l.variant);
        render(pressableSheet(l.tone), l.tone, QStringLiteral("%1/controls-%2.png").arg(out, l.name));
        render(staticSheet(l.tone), l.tone, QStringLiteral("%1/fields-%2.png").arg(out, l.name));
    }
    // The last look leaves the glass transparent, so it is put back before the popups and motion
    // sheets. The theme is not reset: it stays light because the last look is light, and
    // reordering the table would change what the calls below start from.
    AppState::glassVariantNotifier().setValue(TovraGlassVariant::tinted);
    renderPopupsAndTabs(out);
    renderMotion(out);
    return 0;
}
