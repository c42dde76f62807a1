/*
 * Shows the sounds of the current mix as rows with a volume each, above a master volume, and in
 * the full form adds play state, track count, a timer card and a save button. The sliders and
 * buttons don't write to the controller themselves: they call QueltHome, and the result becomes
 * visible when sync() reads QueltController again. sync() compares the track ids with the list it
 * last built and recreates the rows only when they differ; otherwise it just passes new volumes to
 * the existing ones. Rows after the second may be built later, through QueltLazyBelowFold, so code
 * that walks the rows must expect some to be absent.
 */
#include "velmor/ui/quelt_mix_panel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "theme/ui/tovra_context.h"
#include "velmor/quelt_controller.h"
#include "velmor/quelt_home_rules.h"
#include "velmor/ui/quelt_controls.h"
#include "velmor/ui/velmor_page.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"
#include "widgets/tovra_slider.h"

using namespace Qt::StringLiterals;

namespace QueltMixImpl {
QColor soft(const TovraColors& c) { return c.inkSoft; }

// A one-pixel line. The colour is looked up at each paint, so a repaint after a theme change is
// enough to update it.
class Divider : public QWidget {
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), TovraContext::c(this).line);
    }
};

// The timer card: a tappable glass panel.
class TimerCard : public Pressable {
public:
    // The layout makes the content a child of the card, so the card owns it from here on.
    explicit TimerCard(QWidget* content) {
        setActive(true);
        setObjectName(u"quelt-timer-card"_s);
        setStyle({.pressedScale = 0.98, .radius = AppRadii::small(), .hoverLift = 0, .hoverShadow = false});
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(14, 14, 14, 14);
        l->addWidget(content);
    }

protected:
    // Children paint after their parent, so the glass lies behind the content. The radius here has
    // to match the one in setStyle() and surfaceRadius(), or the drawn shape and the pressable
    // surface would differ.
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        TovraFlatGlass::paint(p, contentRect(), AppRadii::small(), c.dark, TovraGlassMaterial::regular,
                              currentGlassVariant(), std::nullopt, 1, false);
    }
    double surfaceRadius() const override { return AppRadii::small(); }
};
}  // namespace QueltMixImpl

// ---------------------------------------------------------------- track row

QueltTrackRow::QueltTrackRow(QueltHome* home, const QString& id, QWidget* parent) : QWidget(parent), m_home(home), m_id(id) {
    setObjectName(u"quelt-track:"_s + id);
    // Name and category are read once, here. A row stays bound to its id for life and sync()
    // refreshes only the volume.
    const SoundSpec s = QueltController::instance().sound(id);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 8, 0, 4);
    col->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    const QString cat = s.category;
    // The colour function runs at later paints, when the local sound record is gone, so it
    // captures its own copy of the category.
    m_tile = new QueltTile(QueltRules::categoryIcon(cat),
                           [cat](const TovraColors& c) { return QueltRules::categoryColor(cat, c.dark); }, 36, 11);
    top->addWidget(m_tile);
    m_name = queltText(s.name, 15, {}, 700);
    m_name->setWordWrap(false);
    m_name->setObjectName(u"quelt-track-name"_s);
    // Ignored drops the label's width hint, so a long name can't widen the row; the stretch of 1
    // gives it whatever the tile, the volume pill and the remove button leave.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(m_name, 1);
    QueltPill::Look look;
    look.padding = QMargins(12, 6, 12, 6);
    look.textSize = 13;
    look.weight = 700;
    m_volume = new QueltPill(u"0%"_s, {}, look);
    m_volume->setObjectName(u"quelt-track-volume"_s);
    top->addWidget(m_volume);
    auto* remove = new TovraGlassIconButton(strokeSvg(QueltIcons::close()), u"移除"_s + s.name, 32);
    remove->setObjectName(u"quelt-track-remove"_s);
    remove->setToolTip(u"移除"_s + s.name);
    top->addWidget(remove);
    col->addLayout(top);
    m_slider = new TovraSlider(0, 100);
    m_slider->setObjectName(u"quelt-track-slider"_s);
    m_slider->setAccessibleName(s.name + u"音量"_s);
    m_slider->setLabelFn([](double v) { return QString::number(std::lround(v)) + u'%'; });
    col->addWidget(m_slider);

    // The handlers may fire after the home object is destroyed. The QPointer is null by then, and
    // each handler returns at once.
    QPointer<QueltHome> h(home);
    const QString sid = id;
    // m_value is read at the tap, not at construction, so the sheet opens with the volume last
    // given to sync().
    connect(m_volume, &Pressable::activated, this, [h, sid, this] {
        if (!h) return;
        auto t = h->trackVolumeSheet(QueltController::instance().sound(sid), m_value);
        Q_UNUSED(t);
    });
    // The handler leaves the row in place. It disappears when the panel's sync() finds its id gone
    // from the controller's tracks.
    connect(remove, &Pressable::activated, this, [h, sid] {
        if (!h) return;
        auto t = h->act(u"remove"_s, {{u"id"_s, sid}});
        Q_UNUSED(t);
    });
    // The slider works in doubles and the mix in whole percent: 49.6 is sent as 50. m_value and
    // the pill's text aren't touched here; they follow in sync().
    connect(m_slider, &TovraSlider::valueChanged, this, [h, sid](double v) {
        if (!h) return;
        auto t = h->setTrackVolume(sid, int(std::lround(v)));
        Q_UNUSED(t);
    });
}

// An unchanged volume returns early and leaves label and slider alone.
void QueltTrackRow::sync(int volume) {
    if (volume == m_value) return;
    m_value = volume;
    m_volume->setLabel(QString::number(volume) + u'%');
    m_slider->setValue(volume);
}

// ---------------------------------------------------------------- panel

QueltMixPanel::QueltMixPanel(QueltHome* home, bool embedded, ValueNotifier<double>* scroll, QWidget* parent)
    : QWidget(parent), m_home(home), m_embedded(embedded), m_scroll(scroll) {
    setObjectName(embedded ? u"quelt-mix-embedded"_s : u"quelt-mix-full"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The embedded form creates none of the widgets in this block, nor the timer labels further
    // down, so sync() tests their pointers before use.
    if (!embedded) {
        auto* head = new QHBoxLayout;
        head->setSpacing(0);
        head->addWidget(queltText(u"当前混音"_s, 18, {}, 700), 1);
        m_play = new QueltPlayButton(48);
        head->addWidget(m_play);
        head->addSpacing(6);
        head->addWidget(new AppIcon(QueltIcons::headphones(), 22, std::nullopt));
        col->addLayout(head);
        col->addSpacing(8);
        auto* count = new QHBoxLayout;
        m_count = queltText({}, 12, QueltMixImpl::soft);
        m_count->setObjectName(u"quelt-mix-count"_s);
        count->addWidget(m_count, 1);
        m_dirty = queltText(u"有未保存修改"_s, 12, [](const TovraColors& c) { return QueltLook::accent(c); });
        m_dirty->setWordWrap(false);
        count->addWidget(m_dirty);
        col->addLayout(count);
        col->addSpacing(22);
    }
    m_empty = new QWidget;
    auto* emptyCol = new QVBoxLayout(m_empty);
    emptyCol->setContentsMargins(0, 22, 0, 22);
    emptyCol->addWidget(queltText(u"还没有声音。\n选几种，调成自己的环境。"_s, 14, QueltMixImpl::soft, 400, 1.7));
    col->addWidget(m_empty);
    // The rows have a host with a layout of its own, so rebuildRows() can empty m_rows completely
    // without disturbing the widgets around it.
    auto* rowsHost = new QWidget;
    m_rows = new QVBoxLayout(rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    col->addWidget(rowsHost);
    col->addSpacing(8);
    auto* addButton = new QueltPill(u"添加声音"_s, QueltIcons::add(),
                                    {.padding = QMargins(16, 14, 16, 14), .iconSize = 20, .expand = true});
    addButton->setObjectName(u"quelt-add-sound"_s);
    QPointer<QueltHome> h(home);
    connect(addButton, &Pressable::activated, this, [h] { if (h) h->openLibrary(); });
    col->addWidget(addButton);
    col->addSpacing(24);
    col->addWidget(new QueltMixImpl::Divider);
    col->addSpacing(12);
    auto* masterRow = new QHBoxLayout;
    masterRow->setSpacing(0);
    masterRow->addWidget(new AppIcon(QueltIcons::volume(), 20, std::nullopt));
    masterRow->addSpacing(10);
    masterRow->addWidget(queltText(u"总音量"_s, 15), 0);
    masterRow->addStretch(1);
    m_masterText = queltText({}, 14, QueltMixImpl::soft);
    m_masterText->setWordWrap(false);
    m_masterText->setObjectName(u"quelt-master-value"_s);
    masterRow->addWidget(m_masterText);
    col->addLayout(masterRow);
    m_master = new TovraSlider(0, 100);
    m_master->setObjectName(u"quelt-master"_s);
    m_master->setAccessibleName(u"总音量"_s);
    m_master->setLabelFn([](double v) { return QString::number(std::lround(v)) + u'%'; });
    connect(m_master, &TovraSlider::valueChanged, this, [h](double v) {
        if (!h) return;
        auto t = h->setMasterVolume(int(std::lround(v)));
        Q_UNUSED(t);
    });
    col->addWidget(m_master);
    if (!embedded) {
        col->addSpacing(16);
        auto* inner = new QWidget;
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(new AppIcon(QueltIcons::timer(), 20, std::nullopt), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // QueltLook::accent is overloaded for colours and for a widget, so its bare name can't be
        // turned into a colour function; the lambda picks the overload.
        auto accent = [](const TovraColors& c) { return QueltLook::accent(c); };
        m_timerMain = queltText(u"定时关闭"_s, 14, accent, 700);
        m_timerMain->setObjectName(u"quelt-timer-main"_s);
        m_timerSub = queltText({}, 12, accent);
        texts->addWidget(m_timerMain);
        texts->addWidget(m_timerSub);
        row->addLayout(texts, 1);
        row->addWidget(new AppIcon(QueltIcons::chevron(), 18, std::nullopt), 0, Qt::AlignVCenter);
        auto* card = new QueltMixImpl::TimerCard(inner);
        card->setAccessibleName(u"定时关闭"_s);
        connect(card, &Pressable::activated, this, [h] {
            if (!h) return;
            auto t = h->timerSheet();
            Q_UNUSED(t);
        });
        col->addWidget(card);
        col->addSpacing(14);
        auto* save = new QueltPill(u"保存混音"_s, QueltIcons::bookmark(), {.padding = QMargins(16, 14, 16, 14), .expand = true});
        save->setObjectName(u"quelt-save-mix"_s);
        connect(save, &Pressable::activated, this, [h] {
            if (!h) return;
            auto t = h->saveMix();
            Q_UNUSED(t);
        });
        col->addWidget(save);
        col->addSpacing(20);
        auto* closing = queltText(u"不必很大声，刚刚好就好。"_s, 12, QueltMixImpl::soft);
        closing->setAlignment(Qt::AlignHCenter);
        col->addWidget(closing);
    }
    m_failure = queltText({}, 14, [](const TovraColors& c) { return c.danger; });
    m_failure->setObjectName(u"quelt-mix-failure"_s);
    // The gap above the message belongs to the label, so it vanishes with the label when there is
    // nothing to report.
    m_failure->setContentsMargins(0, 14, 0, 0);
    col->addWidget(m_failure);
    // Must stay last: sync() uses the widgets created above, fills in their texts and builds the
    // first rows.
    sync();
}

// Until a deferred part is built m_rest is empty, so this returns at most the first two rows.
QList<QueltTrackRow*> QueltMixPanel::rows() const { return m_first + m_rest; }

// Recreates all rows from m_ids, which the caller must have updated first.
void QueltMixPanel::rebuildRows() {
    // Every old row goes from the screen now, not when its deferred delete
    // runs: the new rows take the same place.
    const auto drop = [](QWidget* w) {
        if (!w) return;
        w->hide();
        w->deleteLater();
    };
    // The rows in m_rest need no drop of their own: they are children of the box that build()
    // returns and go with it.
    for (QueltTrackRow* r : m_first) drop(r);
    drop(m_restBox);
    drop(m_lazy);
    // The old rows live on until the event loop deletes them. Clearing the lists now keeps sync(),
    // which walks rows() right after this, from updating them.
    m_first.clear();
    m_rest.clear();
    m_restBox = nullptr;
    m_lazy = nullptr;
    while (QLayoutItem* it = m_rows->takeAt(0)) delete it;
    // The first two rows are always built at once. With five ids these are 0 and 1, and the other
    // three go to build().
    for (int i = 0; i < std::min<int>(2, int(m_ids.size())); ++i) {
        auto* r = new QueltTrackRow(m_home, m_ids[i]);
        m_first << r;
        m_rows->addWidget(r);
    }
    if (m_ids.size() <= 2) return;
    const QStringList rest = m_ids.mid(2);
    QPointer<QueltHome> h(m_home);
    // May run long after this method has returned, hence the copy of the remaining ids.
    auto build = [this, rest]() -> QWidget* {
        auto* box = new QWidget;
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        for (const QString& id : rest) {
            auto* r = new QueltTrackRow(m_home, id);
            m_rest << r;
            l->addWidget(r);
        }
        // Rows built late have missed the sync() that supplied the volumes, so another one is
        // needed. Queued, it runs after the box has been handed back rather than inside the build,
        // and Qt discards it if the panel is destroyed first.
        QMetaObject::invokeMethod(this, [this] { sync(); }, Qt::QueuedConnection);
        return box;
    };
    // Without a scroll offset to watch there is nothing to defer on, so the remaining rows are
    // built immediately.
    if (!m_scroll) {
        m_restBox = build();
        m_rows->addWidget(m_restBox);
        return;
    }
    // The desktop draws text at its set size: a text scale of 1.
    constexpr double scale = 1.0;
    // The placeholder reserves 106 pixels for each missing row, so the page keeps roughly its
    // final length: six sounds leave four rows, or 424 pixels.
    m_lazy = new QueltLazyBelowFold(m_scroll, 120, double(rest.size()) * 106 * scale, build);
    m_lazy->setObjectName(u"quelt-mix-lazy"_s);
    m_rows->addWidget(m_lazy);
}

void QueltMixPanel::sync() {
    const QueltController& q = QueltController::instance();
    QStringList ids;
    QHash<QString, int> volumes;
    for (const QVariant& t : q.tracks()) {
        const QVariantMap m = t.toMap();
        const QString id = m.value(u"id"_s).toString();
        ids << id;
        // Volumes are rounded to whole percent, so 37.5 becomes 38. A track without a volume
        // counts as 0.
        volumes.insert(id, int(std::lround(m.value(u"volume"_s).toDouble())));
    }
    // The comparison includes the order, so moving a track rebuilds the rows too. A change of
    // volume alone doesn't, which keeps a slider alive while it is being dragged.
    if (ids != m_ids) {
        m_ids = ids;
        rebuildRows();
    }
    for (QueltTrackRow* r : rows()) r->sync(volumes.value(r->id()));
    m_empty->setVisible(ids.isEmpty());
    m_master->setValue(q.master());
    m_masterText->setText(QString::number(q.master()) + u'%');
    if (m_count) m_count->setText(QString::number(ids.size()) + u" / 6 种声音"_s);
    if (m_dirty) m_dirty->setVisible(q.dirty());
    if (m_play) m_play->sync();
    // Both timer labels are created together, so testing the first covers the second.
    if (m_timerMain) {
        if (q.hasTimer()) {
            m_timerMain->setText(clockText(q.remaining()));
            m_timerSub->setText(endClockText(q.remaining()) + u" 结束"_s);
            m_timerSub->setVisible(true);
        } else {
            m_timerMain->setText(u"定时关闭"_s);
            m_timerSub->setVisible(false);
        }
    }
    m_failure->setText(q.message().value_or(QString()));
    // A missing message and an empty one both hide the label.
    m_failure->setVisible(q.message().has_value() && !q.message()->isEmpty());
}
