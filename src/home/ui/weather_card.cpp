/*
 * Draws a weather summary and keeps it in step with the app state. WeatherCard owns the texts and
 * handles taps, while a child widget paints them, reading them back through its pointer to the
 * card. A change in AppState leads to refresh(), which rebuilds the texts and the accessible name
 * and asks the child to repaint. Painting is one pass from top to bottom whose row heights are
 * also summed in naturalHeight(), and scale() compares that sum with the real height. A row added,
 * removed or resized in one place must change in the other too.
 */
#include "home/ui/weather_card.h"

#include "app/feature_entries.h"
#include "home/ui/home_icons.h"
#include "state/app_state.h"
#include "toolkit/clock.h"
#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cmath>

namespace {
constexpr TovraTextOptions kOne{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false};
TovraTextOptions _one(Qt::Alignment a) { return {.alignment = a, .maxLines = 1, .wrap = false}; }
}  // namespace

// Paints the card's content; it never takes input (the card does).
class WeatherCardContent : public QWidget {
public:
    explicit WeatherCardContent(WeatherCard* card) : QWidget(card), m_card(card) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    struct Styles {
        TovraTextStyle title, place, emoji, temp, desc, caption, value, updated;
    };
    // Built afresh on every call from the current theme colours, so a repaint after a theme change
    // needs no cached style to be dropped. Measuring and painting both start here and therefore
    // agree on line heights.
    Styles styles() const {
        const TovraColors c = TovraContext::c(this);
        Styles s;
        s.title = TovraContext::body(c, {.color = c.inkSoft, .size = 14, .weight = 500});
        s.place = TovraContext::body(c, {.color = c.inkSoft, .size = 14});
        s.emoji = TovraContext::body(c, {.height = 1.0, .size = 36});
        s.temp = TovraContext::hand(c, c.ink, 50, {.height = 1.0, .weight = 700});
        s.desc = TovraContext::heading(c, {.color = c.ink2, .size = 22});
        s.caption = TovraContext::body(c, {.color = c.inkSoft, .height = 1.1, .size = 12});
        s.value = TovraContext::hand(c, std::nullopt, 18);
        s.updated = TovraContext::body(c, {.color = c.inkSoft, .size = 12});
        return s;
    }

    // The content's natural height at the full width.
    double naturalHeight() const {
        // Adds the same rows and gaps that paintEvent() steps through: the fixed gaps and the
        // divider come to 65, and the title and the stats have minimum heights of 15 and 32 for
        // the icon and the upright line.
        const Styles s = styles();
        const double title = std::max(s.title.lineHeight(), 15.0);
        const double reading = std::max(s.temp.lineHeight(), s.emoji.lineHeight());
        const double stats = std::max(32.0, s.caption.lineHeight() + 2 + s.value.lineHeight());
        return title + 16 + reading + 8 + s.desc.lineHeight() + 16 + 1 + 16 + stats + 8 + s.updated.lineHeight();
    }

    double scale() const {
        const double h = naturalHeight();
        // Shrinks but never enlarges: a natural height of 250 in a widget 200 high gives 0.8, and
        // one of 180 gives 1. The floor of 0.01 keeps the division by the scale in paintEvent()
        // finite when the widget has no height.
        return h > height() && h > 0 ? std::max(0.01, height() / h) : 1.0;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        const WeatherCardTexts& t = m_card->texts();
        const Styles s = styles();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double k = scale();
        // The painter is scaled below, so the layout width grows by the inverse: 160 pixels at 0.8
        // are laid out as 200 units and still fill the widget from edge to edge.
        const double W = width() / k;
        p.scale(k, k);
        double y = 0;

        // Title row.
        const double th = std::max(s.title.lineHeight(), 15.0);
        AppIcon::paint(p, QRectF(0, y + (th - 15) / 2, 15, 15), strokeSvg(HomeIcons::sun), c.accent);
        const double titleW = TovraText::measure(QStringLiteral("天气"), s.title, 0, kOne).width();
        TovraText::paint(p, QRectF(20, y, titleW + 1, th), QStringLiteral("天气"), s.title, kOne);
        const double windowW = window() ? window()->width() : W;
        // The place name gets 22% of the window's width, capped at 96: a 400 wide window allows
        // 88, a 500 wide one 96.
        const double placeMax = std::min(0.22 * windowW, 96.0);
        const double placeW = std::min(placeMax, TovraText::measure(t.place, s.place, 0, kOne).width() + 1);
        // Right-aligned, but kept clear of the title: 20 for the sun icon and its gap, the title,
        // 8 of space, then 17 for the pin and its gap. With a title of 28 the place starts at 73
        // or later, and a longer name has to fit into what remains.
        const double placeLeft = std::max(20 + titleW + 8 + 17, W - placeW);
        TovraText::paint(p, QRectF(placeLeft, y, W - placeLeft, th), t.place, s.place, kOne);
        AppIcon::paint(p, QRectF(placeLeft - 4 - 13, y + (th - 13) / 2, 13, 13), strokeSvg(HomeIcons::mapPin), c.inkSoft);
        y += th + 16;

        // Reading, centred, itself shrunk to the width.
        const double rh = std::max(s.temp.lineHeight(), s.emoji.lineHeight());
        const double ew = TovraText::measure(t.emoji, s.emoji, 0, kOne).width();
        const double tw = TovraText::measure(t.temp, s.temp, 0, kOne).width();
        // Without an emoji the gap goes too, so the temperature alone sits in the centre.
        const double gap = t.emoji.isEmpty() ? 0 : 8;
        const double rowW = ew + gap + tw;
        const double rk = rowW > W && rowW > 0 ? W / rowW : 1.0;
        p.save();
        // Moves to the middle, scales, then steps back half the unscaled row, so the row shrinks
        // about its own centre. Another order of these calls would shift it sideways.
        p.translate(W / 2, y);
        p.scale(rk, rk);
        p.translate(-rowW / 2, 0);
        TovraText::paint(p, QRectF(0, (rh - s.emoji.lineHeight()) / 2, ew + 1, s.emoji.lineHeight()), t.emoji, s.emoji, kOne);
        TovraText::paint(p, QRectF(ew + gap, (rh - s.temp.lineHeight()) / 2, tw + 1, s.temp.lineHeight()), t.temp, s.temp, kOne);
        p.restore();
        // A row narrowed to fit also takes less height: 120 units in a width of 100 turn a height
        // of 60 into 50. naturalHeight() counts the full 60, so it errs on the tall side.
        y += rh * rk + 8;

        TovraText::paint(p, QRectF(0, y, W, s.desc.lineHeight()), t.desc, s.desc, _one(Qt::AlignHCenter | Qt::AlignVCenter));
        y += s.desc.lineHeight() + 16;
        p.fillRect(QRectF(0, y, W, 1), c.line);
        y += 1 + 16;

        const double sh = std::max(32.0, s.caption.lineHeight() + 2 + s.value.lineHeight());
        // Two equal columns around a line one unit wide: a width of 201 gives columns of 100, with
        // the line at 100 and the second column at 101.
        const double half = (W - 1) / 2;
        auto stat = [&](double left, const QString& caption, const QString& value) {
            const double top = y + (sh - (s.caption.lineHeight() + 2 + s.value.lineHeight())) / 2;
            TovraText::paint(p, QRectF(left, top, half, s.caption.lineHeight()), caption, s.caption,
                             _one(Qt::AlignHCenter | Qt::AlignTop));
            TovraText::paint(p, QRectF(left, top + s.caption.lineHeight() + 2, half, s.value.lineHeight()), value,
                             s.value, _one(Qt::AlignHCenter | Qt::AlignTop));
        };
        stat(0, QStringLiteral("体感"), t.feels);
        p.fillRect(QRectF(half, y + (sh - 32) / 2, 1, 32), c.line);
        stat(half + 1, QStringLiteral("湿度"), t.humidity);
        y += sh + 8;
        TovraText::paint(p, QRectF(0, y, W, s.updated.lineHeight()), t.updated, s.updated,
                         _one(Qt::AlignRight | Qt::AlignVCenter));
    }

private:
    WeatherCard* m_card;
};

WeatherCard::WeatherCard(QWidget* parent) : TovraCard(nullptr, parent) {
    setObjectName(QStringLiteral("weather-card"));
    setPadding(QMargins(14, 10, 14, 10));
    setClipChild(false);
    setTappable(true);
    // The content must exist before refresh() runs, because refresh() calls update() on it.
    m_content = new WeatherCardContent(this);
    setChild(m_content);
    connect(this, &Pressable::activated, this, [this] { openFeature(FeatureEntry::weather, this); });
    connect(&AppState::instance(), &AppState::changed, this, &WeatherCard::refresh);
    refresh();
}

double WeatherCard::contentScale() const { return m_content->scale(); }

void WeatherCard::refresh() {
    const AppState& app = AppState::instance();
    m_texts = WeatherCardTexts::of(app.weather(), {.readAt = app.weatherReadAt(),
                                                   .loading = app.weatherLoading(),
                                                   .error = app.weatherError(),
                                                   .now = Clock::now()});
    // The texts are painted rather than held in labels, so assistive tools get them through this
    // name.
    setAccessibleName(QStringLiteral("天气 ") + m_texts.place + QLatin1Char(' ') + m_texts.temp + QLatin1Char(' ') +
                      m_texts.desc + QLatin1Char(' ') + m_texts.updated);
    m_content->update();
}
