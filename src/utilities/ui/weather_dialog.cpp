/*
 * Shows two dialogs over the app's weather state: the current conditions with their forecast, and
 * a picker for the city. Each is a view on a controller of its own: taps and typing go to the
 * controller, and its change signal makes the view throw away a body widget and build it anew from
 * the current state. The weather dialog replaces its whole content that way. The picker keeps its
 * heading, search field and locate pill and replaces only the list below them, and it also follows
 * changes of the app state. The weather dialog opens the picker, while the weather feature entry
 * opens the weather dialog.
 */
#include "utilities/ui/weather_dialog.h"

#include "app/feature_entries.h"
#include "utilities/city_picker_controller.h"
#include "utilities/weather_dialog_controller.h"
#include "home/ui/home_icons.h"
#include "state/app_state.h"
#include "widgets/app_toast.h"
#include "theme/color_math.h"
#include "theme/ui/tovra_context.h"
#include "theme/ui/scroll_behavior.h"
#include "toolkit/clock.h"
#include "utilities/weather_api.h"
#include "widgets/app_icon.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/pressable.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using ColorFn = std::function<QColor(const TovraColors&)>;
// These return a lookup, not a colour, so the colour is picked from whichever TovraColors the
// label passes in.
ColorFn weatherInk() { return [](const TovraColors& c) { return c.ink; }; }
ColorFn weatherInk2() { return [](const TovraColors& c) { return c.ink2; }; }
ColorFn weatherSoft() { return [](const TovraColors& c) { return c.inkSoft; }; }
ColorFn weatherAccentInk() { return [](const TovraColors& c) { return c.accentInk; }; }
ColorFn weatherMintInk() { return [](const TovraColors& c) { return c.mintInk; }; }

TovraLabel* _label(const QString& text, double size, ColorFn color = weatherInk(), int weight = 400) {
    return new TovraLabel(text, TovraLabel::body(size, std::move(color), weight));
}

// A null entry becomes a stretch. Callers use it to push items apart and can also pass an optional
// widget as null: with no spinner, the title row just gets a second stretch and the title stays on
// the left.
QWidget* _row(std::initializer_list<QWidget*> items, int spacing = 8) {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget* i : items) {
        if (i) l->addWidget(i);
        else l->addStretch(1);
    }
    return w;
}

// A line in one colour role, 1 px high or wide.
class RoleLine : public QWidget {
public:
    // A vertical line has a fixed length. A horizontal one ignores the length and takes its width
    // from the layout, so callers pass 0.
    RoleLine(bool vertical, int length) {
        if (vertical) setFixedSize(1, length);
        else setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), TovraContext::c(this).line2); }
};

// One hour of the strip.
class HourTile : public QWidget {
public:
    // Gets finished texts, so the tile does no formatting. The first flag only changes the look:
    // accent border, tinted fill and a heavier label.
    HourTile(QString label, QString emoji, QString temp, bool first)
        : m_label(std::move(label)), m_emoji(std::move(emoji)), m_temp(std::move(temp)), m_first(first) {
        setFixedSize(58, 80);
        // Reads the members, since the parameters have been moved from by now.
        setAccessibleName(m_label + QLatin1Char(' ') + m_temp);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = AppRadii::small();
        // The half pixel inset keeps the 1 px border sharp and inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(m_first ? c.accent : c.line, 1));
        // The tint is translucent, with a lower alpha on dark themes.
        p.setBrush(m_first ? ColorMath::withAlpha(c.accentLt, c.dark ? 70 : 170) : c.surface);
        p.drawRoundedRect(box, r, r);
        const TovraTextOptions one{.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false};
        // The three lines take 8 to 26, 28 to 54 and 54 to 72 of the fixed 80 px height, so a
        // larger font needs new offsets here and a new tile size.
        TovraText::paint(p, QRectF(0, 8, width(), 18), m_label,
                         TovraContext::body(c, {.color = m_first ? c.accentInk : c.inkSoft, .size = 11,
                                                .weight = m_first ? 500 : 400}), one);
        TovraText::paint(p, QRectF(0, 28, width(), 26), m_emoji, TovraContext::body(c, {.height = 1.0, .size = 18}), one);
        TovraText::paint(p, QRectF(0, 54, width(), 18), m_temp, TovraContext::body(c, {.size = 12, .weight = 500}), one);
    }

private:
    QString m_label, m_emoji, m_temp;
    bool m_first;
};

// An icon and a label in the accent ink; the whole area is the tap target.
class WeatherAction : public Pressable {
public:
    WeatherAction(QString icon, QString label) : m_icon(std::move(icon)), m_text(std::move(label)) {
        setActive(true);
        setStyle({.pressedScale = 0.96, .radius = 10, .hoverLift = 0, .hoverShadow = false});
        setFixedHeight(36);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(m_text);
        // A default name taken from the label. The weather dialog overwrites it, as the text of
        // its locate action varies.
        setObjectName(QStringLiteral("weather-action:") + m_text);
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        const TovraTextStyle s = TovraContext::body(c, {.color = c.accentInk, .size = 12});
        const TovraTextOptions one{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false};
        const double tw = TovraText::measure(m_text, s, 0, one).width();
        // Centres icon, gap and text as one group. With a width of 180 and a text of 61, the group
        // is 80 wide and starts at 50; the text follows at 69, which is the 19 px offset used
        // below. The extra pixel in the text box allows for rounding.
        const double x = (width() - (13 + 6 + tw)) / 2;
        AppIcon::paint(p, QRectF(x, (height() - 13) / 2.0, 13, 13), strokeSvg(m_icon, 2), c.accentInk);
        TovraText::paint(p, QRectF(x + 19, 0, tw + 1, height()), m_text, s, one);
    }

private:
    QString m_icon, m_text;
};

// A pill that shrinks while pressed (city chips and the locate chip).
class PillButton : public Pressable {
public:
    enum class Kind { city, locate };
    // The kind sets the height here and the icon, the colours and the width later on. A city chip
    // has neither a pin nor a tint.
    PillButton(QString label, Kind kind) : m_text(std::move(label)), m_kind(kind) {
        setActive(true);
        setStyle({.pressedScale = 0.96, .radius = 99, .hoverLift = 0, .hoverShadow = false});
        setAccessibleName(m_text);
        setFixedHeight(kind == Kind::city ? 28 : 30);
    }
    // Makes the pill inactive while work is running and swaps its icon and text when it is next
    // painted.
    void setBusy(bool busy) {
        m_busy = busy;
        setActive(!busy);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const TovraColors c = TovraContext::c(this);
        // Measures m_text even while the shorter busy text is shown, so the pill keeps its width
        // when the state changes.
        const double tw = TovraText::measure(m_text, TovraContext::body(c, {.size = 11}), 0, {.maxLines = 1, .wrap = false}).width();
        const int icon = m_kind == Kind::locate ? 13 + 6 : 0;
        // The 24 px are 12 at each end. A text 22.4 wide gives 23 + 24 = 47 for a city chip and 66
        // for the locate pill, whose pin and gap add 19. The painting leaves only 8 px on the
        // right, so the text box has 4 px to spare.
        return QSize(int(std::ceil(tw)) + icon + 24, height());
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Half the height makes the ends full half circles.
        const double r = box.height() / 2;
        const bool loc = m_kind == Kind::locate;
        p.setPen(QPen(loc ? ColorMath::withAlpha(c.accent, 120) : c.line, 1));
        p.setBrush(loc ? ColorMath::withAlpha(c.accentLt, c.dark ? 70 : 165) : c.surface);
        p.drawRoundedRect(box, r, r);
        const TovraTextStyle s = TovraContext::body(c, {.color = loc ? c.accentInk : c.ink, .size = 11});
        const TovraTextOptions one{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false};
        double x = 12;
        if (loc) {
            // The spinner takes the same 13 px square as the pin, so the text starts at the same
            // place in both states.
            if (m_busy) paintTovraSpinner(p, QRectF(x, (height() - 13) / 2.0, 13, 13), c.accentInk, 0.25);
            else AppIcon::paint(p, QRectF(x, (height() - 13) / 2.0, 13, 13), strokeSvg(HomeIcons::mapPin), c.accentInk);
            x += 19;
        }
        TovraText::paint(p, QRectF(x, 0, width() - x - 8, height()), m_busy ? QStringLiteral("定位中…") : m_text, s, one);
    }

private:
    QString m_text;
    Kind m_kind;
    bool m_busy = false;
};

// One search hit: pin, name and region, chevron.
class CityRow : public Pressable {
public:
    explicit CityRow(CityHit hit) : m_hit(std::move(hit)) {
        setActive(true);
        setStyle({.pressedScale = 0.96, .radius = AppRadii::small(), .hoverLift = 0, .hoverShadow = false});
        // The height depends on whether the hit has a region, and paintContent makes the same test
        // to choose between one line and two. Keep the two in step.
        setFixedHeight(m_hit.admin.isEmpty() ? 40 : 50);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(m_hit.name);
        setObjectName(QStringLiteral("city-row:") + m_hit.name);
    }
    const CityHit& hit() const { return m_hit; }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        const TovraTextOptions one{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false};
        AppIcon::paint(p, QRectF(8, (height() - 15) / 2.0, 15, 15), strokeSvg(HomeIcons::mapPin), c.accentInk);
        // The text starts 9 px after the pin and ends 30 px before the right edge, which leaves 8
        // px before the chevron.
        const double x = 32, w = width() - x - 30;
        if (m_hit.admin.isEmpty()) {
            TovraText::paint(p, QRectF(x, 0, w, height()), m_hit.name, TovraContext::body(c, {.size = 15, .weight = 500}), one);
        } else {
            // The name takes 6 to 28 and the region 28 to 42 of the 50 px row.
            TovraText::paint(p, QRectF(x, 6, w, 22), m_hit.name, TovraContext::body(c, {.size = 15, .weight = 500}), one);
            TovraText::paint(p, QRectF(x, 28, w, 14), m_hit.admin, TovraContext::body(c, {.color = c.inkSoft, .size = 9}), one);
        }
        AppIcon::paint(p, QRectF(width() - 22, (height() - 14) / 2.0, 14, 14), strokeSvg(HomeIcons::chevronRight), c.inkSoft);
    }

private:
    CityHit m_hit;
};

// Drops a body before it is rebuilt. Deletion is deferred because a rebuild can start from a tap
// on a widget inside that very body, which must outlive its own signal. Hiding it keeps the old
// content from showing until then. The reference sets the caller's member to null, and a null
// body, as on the first build, is accepted.
void _clear(QVBoxLayout* col, QWidget*& body) {
    if (body) {
        col->removeWidget(body);
        body->deleteLater();
        body->hide();
    }
    body = nullptr;
}

}  // namespace

// ---------------------------------------------------------------- weather dialog

WeatherDialog::WeatherDialog(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("weather-dialog"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // A child of the dialog, so it ends with it. Its changed signal is what brings new content
    // after the first rebuild below.
    m_controller = new WeatherDialogController(this);
    connect(m_controller, &WeatherDialogController::changed, this, &WeatherDialog::rebuild);
    QPointer<WeatherDialog> self(this);
    connect(m_controller, &WeatherDialogController::toast, this, [self](const QString& m) {
        if (self) AppToast::show(self, m);
    });
    rebuild();
}

// Builds the whole content again from AppState and the controller. Nothing in the old body
// survives, so the hourly strip, for example, starts from its left end again. Anything that has to
// last between rebuilds belongs in the controller or the app state.
void WeatherDialog::rebuild() {
    _clear(m_column, m_body);
    const AppState& app = AppState::instance();
    const WeatherNow& w = app.weather();
    m_body = new QWidget;
    auto* col = new QVBoxLayout(m_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Title row.
    auto* title = new TovraLabel(QStringLiteral("天气详情"), TovraLabel::heading(20));
    // Stays null while the controller is idle, which _row accepts.
    QWidget* spinner = nullptr;
    if (m_controller->busy()) {
        auto* s = new TovraSpinner(14);
        s->setObjectName(QStringLiteral("weather-busy"));
        spinner = s;
    }
    col->addWidget(_row({title, nullptr, spinner}));
    col->addSpacing(14);

    // Current conditions: figures only from a real reading of this place.
    const bool reading = app.weatherReadAt().has_value();
    auto* emoji = _label(reading ? w.emoji() : QString(), 52);
    auto* temp = new TovraLabel(reading ? WeatherDialogTexts::temp(w) : QStringLiteral("--"), [](const TovraColors& c) {
        return TovraContext::hand(c, c.ink, 40, {.height = 1.0, .weight = 500});
    });
    temp->setObjectName(QStringLiteral("weather-temp"));
    auto* unit = _label(QStringLiteral("°C"), 15);
    auto* tempRow = new QWidget;
    auto* tr = new QHBoxLayout(tempRow);
    tr->setContentsMargins(0, 0, 0, 0);
    tr->setSpacing(2);
    tr->addWidget(temp);
    // Aligned to the top, so the unit sits beside the upper part of the large figure.
    tr->addWidget(unit, 0, Qt::AlignTop);
    tr->addStretch(1);
    auto* mid = new QWidget;
    auto* ml = new QVBoxLayout(mid);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->setSpacing(2);
    ml->addWidget(tempRow);
    // Loading goes before an error, and an error before the plain text for no data. The line is
    // used only without a reading, followed by the city.
    const QString state = app.weatherLoading() ? QStringLiteral("正在获取天气…")
                                               : app.weatherError().value_or(QStringLiteral("暂无天气"));
    ml->addWidget(_label(reading ? WeatherDialogTexts::descLine(w) : state + QStringLiteral(" · ") + w.city, 13, weatherInk2()));
    // The range is optional even in a real reading, so the line appears only when both tests hold.
    if (auto hl = WeatherDialogTexts::highLow(w); hl && reading) ml->addWidget(_label(*hl, 12, weatherSoft()));
    auto* right = new QWidget;
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(4);
    // Both cases give three lines, so the column doesn't change its number of rows when the
    // reading arrives.
    const QStringList figures = reading ? QStringList{WeatherDialogTexts::feels(w), WeatherDialogTexts::humidity(w),
                                                      WeatherDialogTexts::wind(w)}
                                        : QStringList{QStringLiteral("体感 --"), QStringLiteral("湿度 --"),
                                                      QStringLiteral("风 --")};
    for (const QString& line : figures) {
        auto* l = _label(line, 12, weatherInk2());
        l->setAlignment(Qt::AlignRight);
        rl->addWidget(l);
    }
    col->addWidget(_row({emoji, mid, nullptr, right}, 12));
    col->addSpacing(12);

    // Hourly strip.
    if (reading && !w.hourly.isEmpty()) {
        auto* strip = new QWidget;
        auto* sl = new QHBoxLayout(strip);
        sl->setContentsMargins(0, 4, 0, 4);
        sl->setSpacing(8);
        for (int i = 0; i < w.hourly.size(); ++i) {
            const HourlyWeather& h = w.hourly[i];
            // The index marks the first entry twice, once for its label text and once for its
            // highlight.
            sl->addWidget(new HourTile(WeatherDialogTexts::hourLabel(h, i == 0), WeatherNow::emojiOf(h.code),
                                       WeatherDialogTexts::hourTemp(h), i == 0));
        }
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("weather-hourly"));
        scroll->setFrameShape(QFrame::NoFrame);
        // 80 px for a tile plus the strip's margins of 4 above and below. Both scroll bars are
        // off, so nothing else needs room.
        scroll->setFixedHeight(88);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        // The strip keeps its own width, as the area isn't set to resize it: 24 tiles would need
        // 24 x 58 + 23 x 8 = 1576 px and scroll sideways. The tiles must be in the layout before
        // this call, which takes the widget's size from its size hint.
        scroll->setWidget(strip);
        col->addWidget(scroll);
        col->addSpacing(8);
    }

    col->addWidget(new RoleLine(false, 0));
    col->addSpacing(10);

    // Daily forecast.
    if (!reading || w.daily.isEmpty()) {
        auto* l = _label(WeatherDialogTexts::emptyDaily(app.weatherError()), 12, weatherSoft());
        l->setObjectName(QStringLiteral("weather-daily-empty"));
        l->setAlignment(Qt::AlignCenter);
        col->addWidget(l);
        col->addSpacing(10);
    } else {
        // Taken once before the loop, so the rows are labelled against the same day even around
        // midnight.
        const QDate today = Clock::now().date();
        for (const DailyWeather& d : w.daily) {
            auto* day = _label(WeatherDialogTexts::dayLabel(d.date.date(), today), 12, weatherInk(), 500);
            // A fixed width lines up the columns that follow from row to row.
            day->setFixedWidth(40);
            auto* desc = _label(WeatherNow::descOf(d.code), 12, weatherInk2());
            // Takes the spare width, which pushes the rain chance and the range to the right.
            desc->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            const auto rain = WeatherDialogTexts::rainChance(d);
            // Null when there is no chance to show. _row then puts a stretch in its place, and the
            // range still ends at the right edge.
            QWidget* rainLabel = rain ? _label(*rain, 11, weatherMintInk()) : nullptr;
            auto* range = _label(WeatherDialogTexts::dayRange(d), 12, weatherInk(), 500);
            auto* row = _row({day, _label(WeatherNow::emojiOf(d.code), 18), desc, rainLabel, range}, 8);
            row->setFixedHeight(32);
            col->addWidget(row);
        }
        col->addSpacing(6);
    }

    // Actions.
    auto* locate = new WeatherAction(HomeIcons::mapPin,
                                     m_controller->locating() ? QStringLiteral("定位中…") : QStringLiteral("定位并刷新"));
    // A fixed name in place of the one made from the label, which differs while locating.
    locate->setObjectName(QStringLiteral("weather-locate"));
    auto* city = new WeatherAction(HomeIcons::globe, QStringLiteral("修改城市"));
    city->setObjectName(QStringLiteral("weather-change-city"));
    // The tap handlers capture this guarded pointer instead of the dialog itself and do nothing
    // once it is null.
    QPointer<WeatherDialog> self(this);
    connect(locate, &Pressable::activated, this, [self] {
        if (self) self->m_controller->locateAndRefresh();
    });
    connect(city, &Pressable::activated, this, [self] {
        // The returned task isn't awaited. A QCoro task starts running when it is called, so the
        // picker opens and this handler returns.
        if (self) showCityPickerDialog(self);
    });
    auto* actions = new QWidget;
    auto* al = new QHBoxLayout(actions);
    al->setContentsMargins(0, 0, 0, 0);
    al->setSpacing(0);
    // Equal stretch gives the two actions the same share of the width, with the 14 px divider
    // between them.
    al->addWidget(locate, 1);
    al->addWidget(new RoleLine(true, 14), 0, Qt::AlignVCenter);
    al->addWidget(city, 1);
    col->addWidget(new RoleLine(false, 0));
    col->addSpacing(4);
    col->addWidget(actions);

    m_column->addWidget(m_body);
    // Qt needs both widgets in the same window for this, so it comes after they have been put into
    // the layout. The actions are new after each rebuild, so the order is set each time.
    setTabOrder(locate, city);
}

// The builder makes a fresh dialog for each call, so no view state carries over from an earlier
// one. It lives in the coroutine's frame and stays valid for the whole awaited call.
QCoro::Task<> showWeatherDialog(const QWidget* context) {
    TovraContentBuilder build = [](Route&) {
        PaperDialogArgs a;
        a.maxWidth = 400;
        return new PaperDialog(new WeatherDialog, a);
    };
    co_await showTovraDialog(context, build);
}

// Connects the weather entry to this dialog and has to run before the entry is used. The opener
// starts the task and doesn't wait for it.
void installWeatherDialog() {
    setFeatureOpener(FeatureEntry::weather, [](QWidget* context) { showWeatherDialog(context); });
}

// ---------------------------------------------------------------- city picker

CityPickerDialog::CityPickerDialog(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("city-picker"));
    m_controller = new CityPickerController(this);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    auto* heading = new QWidget;
    auto* hl = new QVBoxLayout(heading);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(2);
    hl->addWidget(new TovraLabel(QStringLiteral("修改城市"), TovraLabel::heading(20)));
    // Left empty here; rebuild writes the current city into it.
    auto* current = _label(QString(), 12, weatherSoft());
    current->setObjectName(QStringLiteral("city-current"));
    m_current = current;
    hl->addWidget(current);
    auto* close = new TovraGlassIconButton(strokeSvg(HomeIcons::cross), QStringLiteral("关闭"), 32);
    close->setObjectName(QStringLiteral("city-close"));
    connect(close, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    m_column->addWidget(_row({heading, nullptr, close}));
    m_column->addSpacing(14);

    m_field = new TovraTextField(QStringLiteral("搜索城市，如 北京 / 上海"), strokeSvg(HomeIcons::search));
    m_field->setObjectName(QStringLiteral("city-search"));
    QLineEdit* line = m_field->lineEdit();
    connect(line, &QLineEdit::textChanged, this, [this](const QString& t) { m_controller->setText(t); });
    // A selection can change while the text doesn't, so the controller gets the same text more
    // than once and has to cope with repeats.
    connect(line, &QLineEdit::selectionChanged, this, [this, line] { m_controller->setText(line->text()); });
    m_column->addWidget(m_field);
    m_column->addSpacing(10);

    auto* locate = new PillButton(QStringLiteral("使用当前定位"), PillButton::Kind::locate);
    locate->setObjectName(QStringLiteral("city-locate"));
    m_locate = locate;
    connect(locate, &Pressable::activated, this, [this] { m_controller->locate(); });
    m_column->addWidget(locate, 0, Qt::AlignLeft);
    m_column->addSpacing(12);

    connect(m_controller, &CityPickerController::changed, this, &CityPickerDialog::rebuild);
    // The current city belongs to the app state, so the picker also rebuilds when that changes
    // outside its own controller.
    connect(&AppState::instance(), &AppState::changed, this, &CityPickerDialog::rebuild);
    QPointer<CityPickerDialog> self(this);
    connect(m_controller, &CityPickerController::toast, this, [self](const QString& m) {
        if (self) AppToast::show(self, m);
    });
    // The controller only asks to be closed; the view does it, because the route is found from the
    // widget.
    connect(m_controller, &CityPickerController::closeRequested, this, [self] {
        if (self) tovraCloseRoute(self);
    });
    // Comes last because it uses m_current, m_locate and m_controller.
    rebuild();
}

// Updates the lasting widgets in place and replaces the list. It runs for both the controller's
// and the app state's signals, so it reads the state afresh and depends on no particular cause.
void CityPickerDialog::rebuild() {
    // The casts here and on the next line aren't checked at run time. They rely on the constructor
    // storing exactly these types in the two members.
    static_cast<TovraLabel*>(m_current)->setText(QStringLiteral("当前：") + AppState::instance().weatherCity());
    static_cast<PillButton*>(m_locate)->setBusy(m_controller->locating());
    _clear(m_column, m_list);
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("city-list"));
    auto* col = new QVBoxLayout(m_list);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    QPointer<CityPickerDialog> self(this);
    // Shared by the rows and the chips, so both kinds of hit reach the controller in the same way.
    auto pick = [self](const CityHit& hit) {
        if (self) self->m_controller->pick(hit);
    };
    const auto mode = m_controller->listMode();
    // While loading, only the spinner is shown, without a message or earlier hits.
    if (mode == CityPickerController::ListMode::loading) {
        auto* s = new TovraSpinner(16);
        s->setObjectName(QStringLiteral("city-loading"));
        col->addWidget(s, 0, Qt::AlignHCenter);
    } else {
        // The message is independent of the mode, so it can stand above search hits as well as
        // above the popular cities.
        if (const auto& m = m_controller->message()) {
            auto* l = _label(*m, 12, weatherSoft());
            l->setObjectName(QStringLiteral("city-message"));
            l->setWordWrap(true);
            col->addWidget(l);
        }
        if (mode == CityPickerController::ListMode::hitList) {
            auto* rows = new QWidget;
            auto* rl = new QVBoxLayout(rows);
            rl->setContentsMargins(0, 0, 0, 0);
            rl->setSpacing(2);
            for (const CityHit& hit : m_controller->hits()) {
                auto* row = new CityRow(hit);
                // The hit is copied into the handler, so it doesn't depend on the controller's
                // list, which may change. If picking causes a rebuild, the row is only deleted
                // later, so the copy stays valid until the call returns.
                connect(row, &Pressable::activated, row, [pick, hit] { pick(hit); });
                rl->addWidget(row);
            }
            auto* scroll = new QScrollArea;
            scroll->setObjectName(QStringLiteral("city-hits"));
            scroll->setFrameShape(QFrame::NoFrame);
            // The rows follow the viewport's width, so their chevrons stay at the right edge.
            scroll->setWidgetResizable(true);
            scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
            TovraScrollBehavior::apply(scroll);
            scroll->setWidget(rows);
            // Read after the rows have been added, as the height comes from them. Five rows of 50
            // with gaps of 2 make 258 and are shown in full; seven make 362, so the area stops at
            // 320 and scrolls.
            scroll->setFixedHeight(std::min(320, rows->sizeHint().height()));
            col->addWidget(scroll);
        } else {
            // The closing null adds a stretch that holds the pin and the text on the left.
            auto* header = _row({new AppIcon(strokeSvg(HomeIcons::mapPin), 13, std::nullopt),
                                 _label(QStringLiteral("热门城市"), 12, weatherSoft()), nullptr},
                                6);
            col->addWidget(header);
            auto* wrap = new TovraWrap(8);
            wrap->setObjectName(QStringLiteral("city-popular"));
            // The same hits() call supplies the popular cities here and the search results above;
            // the mode tells which they are.
            for (const CityHit& hit : m_controller->hits()) {
                auto* chip = new PillButton(hit.name, PillButton::Kind::city);
                chip->setObjectName(QStringLiteral("city-chip:") + hit.name);
                connect(chip, &Pressable::activated, chip, [pick, hit] { pick(hit); });
                wrap->addWidget(chip);
            }
            col->addWidget(wrap);
        }
    }
    // The list is appended to the column, so it stays below the search field and the locate pill
    // only as long as it is the last item. Anything meant to stand under it would have to be added
    // after this.
    m_column->addWidget(m_list);
}

// Works like showWeatherDialog, with a wider paper and a picker made anew for each call, so the
// search field starts empty.
QCoro::Task<> showCityPickerDialog(const QWidget* context) {
    TovraContentBuilder build = [](Route&) {
        PaperDialogArgs a;
        a.maxWidth = 420;
        // The picker's heading carries its own close button.
        a.showClose = false;
        // Set on the default padding, so the other three sides keep their values.
        a.padding.setTop(24);
        return new PaperDialog(new CityPickerDialog, a);
    };
    co_await showTovraDialog(context, build);
}
