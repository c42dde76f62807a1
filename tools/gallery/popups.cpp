/*
 * Builds sample pages, popups and single widgets in code and saves pictures of them as PNG files,
 * once in light and once in dark. For each look, a grid of captioned widgets is laid out and saved
 * as one image, then a new navigator is set up for each pairing of window size and popup kind,
 * with the popup opened over a demo page. Both paths end in the same save step, which settles
 * running motion before drawing. The theme, the unread count and the root navigator are shared by
 * the whole process, so the order in which they are set and put back matters.
 */
#include "popups.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QTimer>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "state/app_state.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/app_image.h"
#include "widgets/date_picker.h"
#include "widgets/feedback.h"
#include "widgets/figures.h"
#include "widgets/foldable_text.h"
#include "widgets/glass_surface.h"
#include "widgets/glass_tab_bar.h"
#include "widgets/brand_logo.h"
#include "widgets/lazy_page.h"
#include "widgets/menu.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/tab_bar.h"
#include "widgets/text_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"
#include "widgets/fit_text.h"
#include "todo/ui/mood_face.h"
#include "widgets/wheel_picker.h"

namespace {

// Text in a style, wrapping.
class Text : public QWidget {
public:
    // The size policy flag agrees with the hasHeightForWidth override below, so a layout asks for
    // the height at the width it really gives and long text can wrap without being cut.
    Text(QString text, double size, int weight, bool soft = false)
        : m_text(std::move(text)), m_size(size), m_weight(weight), m_soft(soft) {
        QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
        p.setHeightForWidth(true);
        setSizePolicy(p);
    }
    // Worked out anew on each call, so colours follow the current theme. Measuring and painting
    // both go through here; if they used different styles, the reserved height would no longer fit
    // the drawn lines.
    TovraTextStyle style() const {
        const TovraColors c = TovraContext::c(this);
        return TovraContext::body(c, {.color = m_soft ? c.inkSoft : c.ink, .height = 1.45, .size = m_size,
                                      .weight = m_weight});
    }
    bool hasHeightForWidth() const override { return true; }
    // Rounds up, so a measured height of 40.3 reserves 41 pixels and the last line keeps its lower
    // edge.
    int heightForWidth(int w) const override { return int(std::ceil(TovraText::measure(m_text, style(), w).height())); }
    // 240 is only a nominal width for the first guess; the layout asks heightForWidth again for
    // the width it settles on.
    QSize sizeHint() const override { return QSize(240, heightForWidth(240)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        TovraText::paint(p, rect(), m_text, style());
    }

private:
    QString m_text;
    double m_size;
    int m_weight;
    bool m_soft;
};

// A page with a few cards behind the popups, so the blur has something to show.
QWidget* demoPage(bool phone) {
    // Returned without a parent, so whoever takes the page must give it one. The widgets added
    // below become its children through the layouts.
    auto* bg = new QWidget;
    // A plain QWidget used as a child paints no background of its own; this fills the page from
    // its palette.
    bg->setAutoFillBackground(true);
    auto* l = new QVBoxLayout(bg);
    l->setContentsMargins(20, 28, 20, 12);
    l->setSpacing(14);
    l->addWidget(new TovraPageTitle(QStringLiteral("计划")));
    for (int i = 0; i < 3; ++i) {
        auto* inner = new QWidget;
        auto* il = new QVBoxLayout(inner);
        il->setContentsMargins(0, 0, 0, 0);
        // The count differs per card: i of 0, 1 and 2 gives 3, 4 and 5.
        il->addWidget(new Text(QStringLiteral("今日待办 %1 项").arg(3 + i), 16, 700));
        il->addWidget(new Text(QStringLiteral("写周报、买菜、给妈妈打电话"), 13, 400, true));
        auto* card = new TovraCard(inner);
        card->setPadding(QMargins(18, 14, 18, 14));
        l->addWidget(card);
    }
    // Takes up all the spare height, which pushes the tab bar added next down to the bottom edge.
    l->addStretch(1);
    if (phone) {
        auto* bar = new TovraTabBar(1);
        l->addWidget(bar);
    } else {
        // The three entries differ on purpose of coverage: one has only a drawn icon, one an icon
        // with a dot, and one a text glyph in place of the icon.
        auto* bar = new GlassTabBar({{.label = QStringLiteral("清单"), .svg = QStringLiteral("<path d=\"M8 6h12M8 12h12M8 18h12M4 6h.01M4 12h.01M4 18h.01\"/>")},
                                     {.label = QStringLiteral("日程"), .svg = QStringLiteral("<rect x=\"3.5\" y=\"5\" width=\"17\" height=\"16\" rx=\"3.4\"/><path d=\"M8 3v3M16 3v3\"/>"), .dot = true},
                                     {.label = QStringLiteral("统计"), .glyph = QStringLiteral("∑")}},
                                    0, true);
        l->addWidget(bar);
    }
    return bg;
}

// Has the signature of a route builder, so it can be passed by name to pushTovraDialog; the route
// itself is not needed. No handlers are connected to the buttons here.
QWidget* confirmDialog(Route&) {
    auto* body = new QWidget;
    auto* l = new QVBoxLayout(body);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    l->addWidget(new Text(QStringLiteral("删除这条记录？"), 18, 700));
    l->addWidget(new Text(QStringLiteral("删除后无法恢复。已同步到账号的记录也会一并删除。"), 14, 400, true));
    l->addSpacing(8);
    auto* ok = new AccentButton(QStringLiteral("删除"));
    ok->setDanger(true);
    auto* cancel = new AccentButton(QStringLiteral("再想想"));
    cancel->setOutline(true);
    l->addWidget(ok);
    l->addWidget(cancel);
    auto* d = new PaperDialog(body);
    d->setDefaultButton(ok);
    return d;
}

// Same builder signature as confirmDialog, here for pushTovraSheet. The body sets its own margins.
QWidget* sheetBody(Route&) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(24, 24, 24, 28);
    l->setSpacing(12);
    l->addWidget(new Text(QStringLiteral("分享到"), 17, 700));
    // These are plain char literals holding UTF-8 text, so they must be read with fromUtf8;
    // fromLatin1 would turn each Chinese character into several wrong ones.
    for (const char* s : {"复制链接", "保存图片", "发给好友"}) {
        auto* b = new TovraButton(QString::fromUtf8(s), TovraButtonStyle::surface);
        b->setExpand(true);
        b->setHeight(46);
        l->addWidget(b);
    }
    return w;
}

// Motion is settled first and the events are run after it, so that layout and update requests
// raised by the jump to the end state are handled before the widget is drawn. The image has the
// widget's logical size, one pixel per unit.
void save(QWidget* w, const QString& path) {
    Motion::settleAll();
    QApplication::processEvents();
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size starts with undefined pixels, so it must be cleared before a
    // widget that may not cover all of it is drawn.
    img.fill(Qt::transparent);
    w->render(&img);
    img.save(path);
    qInfo("%s", qPrintable(path));
}

// Goes through three sizes and seven kinds. Kind 0 opens nothing and shows the bare page. Kind 4
// is left out from a width of 600 up, so the phone gives 7 pictures and the tablet and wide sizes
// 6 each, 19 per look.
void renderPopups(const QString& out, const QString& look) {
    struct Size { const char* name; QSize size; } sizes[] = {
        {"phone", QSize(390, 844)}, {"tablet", QSize(820, 1180)}, {"wide", QSize(1440, 900)}};
    for (const Size& s : sizes) {
        for (int kind = 0; kind < 7; ++kind) {
            if (kind == 4 && s.size.width() >= 600) continue;
            // A new navigator for each picture, so nothing opened for one kind is still on the
            // stack for the next.
            Navigator nav;
            nav.resize(s.size);
            Route::Options o;
            // The demo page is to be in place at once, since it is the background and not the
            // subject.
            o.transition = Route::Transition::None;
            const bool phone = s.size.width() < 600;
            nav.push(new Route(o, [phone](Route&) { return demoPage(phone); }));
            nav.show();
            // Stores the address of a local, so it has to be cleared before this pass ends; see
            // the reset after the save.
            Navigator::setRoot(&nav);
            // The page must be shown and laid out before a popup opens: the menu of kind 5 is
            // anchored to the title, which has no final position until then.
            QApplication::processEvents();
            const char* name = "page";
            if (kind == 1) {
                pushTovraDialog(&nav, confirmDialog);
                name = "dialog";
            } else if (kind == 2) {
                pushTovraSheet(&nav, {.isScrollControlled = true}, sheetBody);
                name = "sheet";
            } else if (kind == 3) {
                pushTovraDatePicker(&nav, QDate(2026, 12, 15), QDate(2026, 1, 1), QDate(2027, 12, 31));
                name = "datepicker";
            } else if (kind == 5) {
                // The menu opens under the page title's right edge, as the sign-in method menu does.
                QWidget* anchor = nav.findChild<TovraPageTitle*>();
                auto t = showTovraMenu(anchor,
                                       {{.id = QStringLiteral("phone"), .label = QStringLiteral("手机号"), .icon = strokeSvg(QStringLiteral("<rect x=\"7\" y=\"3\" width=\"10\" height=\"18\" rx=\"2.4\"/><path d=\"M11 18h2\"/>"))},
                                        {.id = QStringLiteral("email"), .label = QStringLiteral("邮箱"), .icon = strokeSvg(QStringLiteral("<rect x=\"3.5\" y=\"5.5\" width=\"17\" height=\"13\" rx=\"2.4\"/><path d=\"M4 7l8 6 8-6\"/>"))},
                                        {.id = QStringLiteral("name"), .label = QStringLiteral("用户名"), .icon = strokeSvg(QStringLiteral("<circle cx=\"12\" cy=\"8.5\" r=\"3.6\"/><path d=\"M5 20c1.2-3.6 4-5.2 7-5.2s5.8 1.6 7 5.2\"/>"))}},
                                       QStringLiteral("email"), {.width = 140});
                // Nothing waits for a choice, since the menu is opened only to be drawn.
                Q_UNUSED(t);
                name = "menu";
            } else if (kind == 6) {
                // A context menu at a point, its rows in their own colours.
                const TovraColors c = TovraContext::c(&nav);
                // A third of the way in from the top left, in whole pixels: a 390 by 844 window
                // gives (130, 281). The point is turned into global coordinates before it is
                // handed over.
                auto t = showTovraMenuAt(&nav, nav.mapToGlobal(QPoint(nav.width() / 3, nav.height() / 3)),
                                         {{.id = QStringLiteral("edit"), .label = QStringLiteral("编辑"), .icon = strokeSvg(QStringLiteral("<path d=\"M6 3.5h8l4 4v13H6z\"/>")), .color = c.ink},
                                          {.id = QStringLiteral("todo"), .label = QStringLiteral("标记为待办"), .color = c.accent, .dot = true},
                                          {.id = QStringLiteral("delete"), .label = QStringLiteral("删除"), .icon = strokeSvg(QStringLiteral("<path d=\"M4.5 7h15M6.5 7l1 13h9l1-13\"/>")), .color = c.danger}},
                                         QStringLiteral("todo"), {.width = 170});
                Q_UNUSED(t);
                name = "menu-at";
            } else if (kind == 4) {
                Route* r = pushTovraDatePicker(&nav, QDate(2026, 12, 15), QDate(2026, 1, 1), QDate(2027, 12, 31));
                // The steps below need the route's widget to be the picker itself and not a
                // wrapper around it, because qobject_cast gives null for an object of another
                // type.
                auto* picker = qobject_cast<TovraDatePicker*>(r->widget());
                picker->setInputMode(true);
                // One day after 2027-12-31, the latest of the dates handed to the picker, so the
                // press on OK is made with a date beyond them.
                picker->inputField()->setText(QStringLiteral("2028/01/01"));
                // Emitting the signal directly runs whatever is connected to the button, with no
                // mouse event or position needed.
                emit picker->okButton()->activated();
                name = "datepicker-input";
            }
            // Lets the popup be laid out and its motion begin, so that the settle call after it
            // has something to bring to the end.
            QApplication::processEvents();
            Motion::settleAll();
            // Clears the focus so the picture shows no focused widget. Kinds 3 and 4, the two date
            // picker pictures, are the exception and keep theirs.
            if (QWidget* f = QApplication::focusWidget(); f && (kind < 3 || kind >= 5)) f->clearFocus();
            // The parts are size, kind and look, for example popup-phone-menu-at-dark.png. Kinds
            // must have different names, or one picture would overwrite another.
            save(&nav, QStringLiteral("%1/popup-%2-%3-%4.png").arg(out, QString::fromLatin1(name),
                                                                   QString::fromLatin1(s.name), look));
            // The navigator is destroyed at the end of this pass, so the global pointer must be
            // dropped first.
            Navigator::setRoot(nullptr);
        }
    }
}

// The fixed width keeps the caption column at 170 pixels, and longer captions wrap inside it.
QWidget* cap(const QString& text) {
    auto* t = new Text(text, 12, 500, true);
    t->setFixedWidth(170);
    return t;
}

// The sheet is a local and becomes the parent of each widget put in its grid, so they are all
// destroyed together when the method returns.
void renderKit(const QString& out, const QString& look) {
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto* g = new QGridLayout(&sheet);
    g->setContentsMargins(24, 24, 24, 24);
    g->setHorizontalSpacing(24);
    g->setVerticalSpacing(20);
    int row = 0;
    // Fills one grid row per call and then moves the shared row counter on. Column 0 holds the
    // caption, so the first widget goes to column 1 and the third to column 3. The alignment keeps
    // widgets at their own size in the top left of the cell instead of stretching them over it.
    auto add = [&](const QString& name, QList<QWidget*> ws) {
        g->addWidget(cap(name), row, 0, Qt::AlignTop);
        for (int i = 0; i < ws.size(); ++i) g->addWidget(ws[i], row, i + 1, Qt::AlignTop | Qt::AlignLeft);
        ++row;
    };
    // Hands the widget back, so a width can be set inside the list passed to add.
    auto fixed = [](QWidget* w, int width) {
        w->setFixedWidth(width);
        return w;
    };
    add(QStringLiteral("TovraSkeleton · lines / grid"),
        {fixed(TovraSkeleton::lines(), 300), fixed(TovraSkeleton::grid(3, 6, 0.82), 300)});
    add(QStringLiteral("TovraSkeleton · feed"), {fixed(TovraSkeleton::feed(), 360)});
    add(QStringLiteral("TovraEmptyState"),
        {fixed(new TovraEmptyState({.icon = QStringLiteral("search"), .title = QStringLiteral("还没有动态"),
                                    .hint = QStringLiteral("来发第一条吧，分享此刻在做的事"),
                                    .actionLabel = QStringLiteral("＋ 新建第一个食谱"), .action = [] {}}),
               330),
         fixed(new TovraEmptyState({.icon = QStringLiteral("add"), .title = QStringLiteral("还没有记录的日子"),
                                    .hint = QStringLiteral("点右上角的 + 记一个生日、旅行或倒计时"), .compact = true}),
               330)});
    {
        const QString text = QStringLiteral(
            "今天去了西湖边散步，湖面上起了一层薄雾。路过断桥的时候，有人在拉二胡，曲子很熟悉，一时想不起名字。"
            "走到苏堤，柳树已经冒出新芽，阳光从云缝里漏下来，照在水面上。买了一杯桂花酒酿，坐在长椅上慢慢喝完，"
            "看着游船一艘艘划过去。傍晚回家时下起了小雨，顺手在菜场买了春笋，打算明天做油焖笋。");
        // No widget exists yet to take the colours from, so they come from the app-wide theme,
        // which must already be set to the wanted look.
        const TovraTextStyle st = TovraContext::body(TovraContext::theme().colors(), {.height = 1.5, .size = 14});
        // The same text, style and width twice, so the two differ only in being folded or
        // expanded.
        auto* folded = new FoldableText(text, st);
        auto* open = new FoldableText(text, st);
        open->setExpanded(true);
        add(QStringLiteral("FoldableText · 折叠 / 展开"), {fixed(folded, 300), fixed(open, 300)});
    }
    {
        auto* two = new TovraSegmentedControl({{.label = QStringLiteral("浅色")}, {.label = QStringLiteral("深色")}}, 0);
        two->setFixedWidth(200);
        auto* three = new TovraSegmentedControl(
            {{.label = QStringLiteral("通透")}, {.label = QStringLiteral("着色")}, {.label = QStringLiteral("跟随系统")}}, 2);
        three->setFixedWidth(300);
        auto* compact = new TovraSegmentedControl({{.label = QStringLiteral("今日")}, {.label = QStringLiteral("日程")}}, 0);
        compact->setTrackHeight(36);
        compact->setFixedWidth(150);
        add(QStringLiteral("TovraSegmentedControl"), {two, three, compact});
    }
    {
        // This is shared app state and not a property of the bar. It stays at 7 until the last
        // line of this method, while the 120 for the strip is passed in directly.
        AppState::instance().setUnread(7);
        auto* bar = new TovraTabBar(0);
        bar->setFixedWidth(374);
        auto* strip = new TovraTabStrip(TovraTabBar::tabs(120), 3, 64);
        auto* dock = new TovraTabDock(strip);
        add(QStringLiteral("TovraTabBar · 未读 7 / 120"), {bar, dock});
        auto* glass = new GlassTabBar({{.label = QStringLiteral("清单"), .svg = QStringLiteral("<path d=\"M8 6h12M8 12h12M8 18h12\"/>")},
                                       {.label = QStringLiteral("日程"), .svg = QStringLiteral("<circle cx=\"12\" cy=\"12\" r=\"8\"/>"), .dot = true},
                                       {.label = QStringLiteral("只有文字")}},
                                      1, false);
        glass->setFixedWidth(300);
        add(QStringLiteral("GlassTabBar · 圆点 / 无图标"), {glass, new ZuzuAvatarButton(54)});
    }
    {
        auto* loading = new AppImage;
        loading->setFixedSize(160, 100);
        // Set before the source, so the skeleton is already there when loading starts.
        loading->setPlaceholder(new TovraSkeleton(std::nullopt, 100, 14.0));
        loading->setSource(QStringLiteral("http://127.0.0.1:9/never"));
        auto* broken = new AppImage;
        broken->setFixedSize(160, 100);
        // Builds a new label each time it is called and ignores the string it is given. It is set
        // before the source, so a failure reported straight from setSource already finds it.
        broken->setErrorBuilder([](const QString&) {
            auto* e = new QLabel(QStringLiteral("图片加载失败"));
            e->setAlignment(Qt::AlignCenter);
            return e;
        });
        broken->setSource(QString());
        // Keeps the page in its loading state: the task waits on a timer of 600000 ms, ten
        // minutes, far longer than the sheet needs to be drawn. The timer lives in the coroutine's
        // frame and so lasts while the task is suspended.
        auto* lazyLoading = new TovraLazyPage([]() -> QCoro::Task<QWidget*> {
            QTimer t;
            t.start(600000);
            co_await t;
            co_return nullptr;
        });
        lazyLoading->setFixedSize(220, 120);
        auto* lazyError = new TovraLazyPage([]() -> QCoro::Task<QWidget*> {
            throw std::runtime_error("offline");
            // Never reached, yet needed: co_return is what makes this lambda a coroutine. Without
            // it the exception would leave the call itself instead of being stored in the task and
            // thrown to whoever awaits it.
            co_return nullptr;
        });
        lazyError->setFixedSize(220, 120);
        add(QStringLiteral("AppImage · 加载 / 失败 · TovraLazyPage"), {loading, broken, lazyLoading, lazyError});
    }
    {
        const QStringList months = [] {
            QStringList m;
            for (int i = 1; i <= 12; ++i) m << QStringLiteral("%1月").arg(i);
            return m;
        }();
        auto* month = new TovraWheelPicker(months, 5);
        // Counted from 0, so index 2 marks the third entry, 3月.
        month->setMarkedIndex(2);
        month->setFixedSize(140, 200);
        QStringList days;
        for (int i = 1; i <= 31; ++i) days << QStringLiteral("%1日").arg(i);
        auto* day = new TovraWheelPicker(days, 14, 34);
        day->setFixedSize(120, 170);
        QStringList hours;
        // Pads to two digits with zeros, so 7 becomes 07 and all rows have the same width in
        // digits.
        for (int h = 0; h < 24; ++h) hours.append(QStringLiteral("%1 时").arg(h, 2, 10, QLatin1Char('0')));
        auto* tinted = new TovraWheelPicker(hours, 18);
        tinted->setBandTinted(true);
        tinted->setFixedSize(140, 200);
        add(QStringLiteral("TovraWheelPicker · 标记 / 紧凑 / 强调带"), {month, day, tinted});
    }
    {
        auto* title = new TovraLabel(QStringLiteral("欢迎回来"), TovraLabel::heading(22));
        // The tags are part of the sample: a label that draws plain text shows them as typed,
        // while one that reads markup would swallow them.
        auto* soft = new TovraLabel(QStringLiteral("登录后同步社区与排行 <b>不解析标记</b>"),
                                    TovraLabel::body(13, [](const TovraColors& c) { return c.inkSoft; }));
        add(QStringLiteral("TovraLabel · 标题 / 正文（纯文本）· TovraSpinner · TovraLogo"),
            {title, soft, new TovraSpinner(20), new TovraSpinner(32), new TovraLogo(56, 112)});
    }
    {
        // The style is given as a function of the widget, so colours can be looked up for that
        // widget when the style is needed.
        auto* plain = new TovraFitText(QStringLiteral("一行放不下时以省略号结尾的说明文字"), [](const QWidget* w) {
            return TovraContext::body(w, {.color = TovraContext::c(w).inkSoft, .size = 13});
        });
        plain->setFixedWidth(160);
        auto* fit = new TovraFitText(QStringLiteral("¥12,345.60"), [](const QWidget* w) {
            return TovraContext::display(TovraContext::c(w).ink, 38);
        });
        // Size 38 is the starting point; with fit on, the amount is to shrink into the 120 by 44
        // box instead of ending in an ellipsis like the label before it.
        fit->setFit(true);
        fit->setFixedSize(120, 44);
        QList<QWidget*> faces{plain, fit};
        // Casts 0 to 5 straight to MoodKind, so this loop has to follow any change in that enum's
        // values. Only the first face is passed true.
        for (int k = 0; k < 6; ++k) faces.append(new MoodFace(MoodKind(k), 34, k == 0));
        add(QStringLiteral("TovraFitText · 省略 / 缩小以放下 · MoodFace 六种心情（首个选中）"), faces);
    }
    // The size hint is dependable only once the sheet is shown and its layout has run, hence the
    // first round of events. The second lets the widgets move to their places at the new size.
    sheet.show();
    QApplication::processEvents();
    // Takes the larger value in each direction: a hint of 1100 by 2000 becomes 1200 by 2000, and
    // one of 1500 by 2000 stays as it is.
    sheet.resize(sheet.sizeHint().expandedTo(QSize(1200, 0)));
    QApplication::processEvents();
    if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
    save(&sheet, QStringLiteral("%1/kit3-%2.png").arg(out, look));
    // Puts the shared count back before renderPopups builds its own tab bars.
    AppState::instance().setUnread(0);
}

}  // namespace

// Writes 20 pictures per look, 40 in all. The folder must already exist, since QImage::save does
// not create it.
void renderPopupsAndTabs(const QString& out) {
    for (const bool dark : {false, true}) {
        // Must come before any widget is built: renderKit and the context menu read colours while
        // they set things up, and those values are then passed on as fixed colours.
        TovraContext::applyAppTheme(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        renderKit(out, look);
        renderPopups(out, look);
    }
}
