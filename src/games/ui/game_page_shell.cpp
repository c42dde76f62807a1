/*
 * Builds a scrolling page around a widget handed in by the caller and keeps two parts of it live:
 * the account chip and the list of people playing. The constructor lays out everything once, with
 * the live panel hidden. After that the chip follows AppState through its changed signal, and the
 * panel follows the presence object, whose list goes through setPlayers before the panel is shown
 * or hidden. The presence is created on the first show, so a page that is built but never shown
 * does not start one.
 */
#include "games/ui/game_page_shell.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "games/game_live.h"
#include "games/game_live_presence.h"
#include "games/ui/game_account.h"
#include "services/api.h"
#include "state/app_state.h"
#include "theme/breakpoints.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/app_image.h"
#include "widgets/brand_logo.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/pressable.h"
#include "widgets/window_insets.h"
#include "widgets/back_pill.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {

QColor shellSoft(const TovraColors& c) { return c.inkSoft; }

// A glass pill inside a tap target.
Pressable* glassPill(QWidget* content, const QString& name) {
    auto* tap = new Pressable;
    tap->setAccessibleName(name);
    tap->setActive(true);
    tap->setFocusPolicy(Qt::StrongFocus);
    tap->setStyle({.pressedScale = 0.96, .radius = 20, .hoverLift = 2, .hoverShadow = true});
    auto* pill = new TovraGlassPanel(content, 999, TovraGlassMaterial::regular);
    pill->setReadableText(false);
    pill->setWhiteVeil(false);
    pill->setPadding(QMargins(12, 0, 14, 0));
    pill->setBoxSize(std::nullopt, 40);
    pill->setShadows(TovraShadows{});
    // The panel covers the whole Pressable, so it and its content are made transparent to the
    // mouse. Hover and clicks then go straight to the tap target.
    pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* box = new QVBoxLayout(tap);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(pill);
    // Same height as the pill inside; with the zero margins above, the tap target and the visible
    // pill coincide vertically.
    tap->setFixedHeight(40);
    return tap;
}

// The chip's disc: the avatar of a signed-in user, else the initial.
class ChipAvatar : public QWidget {
public:
    // The picture is a child widget laid over the disc that paintEvent draws, and the elliptical
    // mask cuts its 24 by 24 square to the same circle. The shown signal triggers a repaint so
    // that the initial is no longer drawn once the picture has arrived.
    ChipAvatar() {
        setFixedSize(24, 24);
        m_img = new AppImage(this);
        m_img->setDecodeWidth(60);
        m_img->setFit(AppImage::Fit::cover);
        m_img->setGeometry(0, 0, 24, 24);
        m_img->setMask(QRegion(0, 0, 24, 24, QRegion::Ellipse));
        m_img->hide();
        connect(m_img, &AppImage::shown, this, [this] { update(); });
    }
    // No user, no avatar value and an empty avatar value all end in an empty url. The picture is
    // then hidden and the painted initial takes its place.
    void sync() {
        const AppState& app = AppState::instance();
        const auto& user = app.user();
        const QString url = user && user->av && !user->av->isEmpty() ? Api::imageUrl(user->av) : QString();
        m_img->setVisible(!url.isEmpty());
        if (!url.isEmpty()) m_img->setSource(url);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        const AppState& app = AppState::instance();
        p.setPen(Qt::NoPen);
        p.setBrush(app.signedIn() ? c.accent : c.hlInk);
        p.drawEllipse(QRectF(rect()));
        // Both tests are needed: a picture that is still loading is visible but not yet shown, and
        // during that time the initial must stay on the disc.
        if (m_img->isVisible() && m_img->phase() == AppImage::Phase::shown) return;
        const QString name = app.displayName();
        // For a name such as "Anna" this is "A"; an empty name falls back to a fixed character so
        // that the disc is not left blank.
        const QString initial = name.isEmpty() ? u"友"_s : name.left(1);
        const TovraTextStyle s = TovraContext::body(c, {.color = c.onAccent, .size = 11, .weight = 700});
        // Centres the line box by hand, because the text is aligned to its top: with a line height
        // of 16 it starts at 12 - 8 = 4.
        const double lh = s.lineHeight();
        TovraText::paint(p, QRectF(0, height() / 2.0 - lh / 2, width(), lh), initial, s,
                         {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1});
    }

private:
    AppImage* m_img;
};

}  // namespace

// ---------------------------------------------------------------- live panel

GameLivePanel::GameLivePanel(QWidget* parent) : QWidget(parent) {
    setObjectName(u"gameLivePanel"_s);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* dot = new TovraLabel(u"●"_s, TovraLabel::body(10, [](const TovraColors& c) { return c.mint; }));
    head->addWidget(dot);
    m_header = new TovraLabel(QString(), TovraLabel::body(13, [](const TovraColors& c) { return c.ink; }, 700));
    m_header->setObjectName(u"livePanelHeader"_s);
    head->addWidget(m_header, 1);
    col->addLayout(head);
    // Stays empty until setPlayers puts the rows in.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    col->addLayout(m_rows);
    auto* glass = new TovraGlassPanel(body, AppRadii::card(), TovraGlassMaterial::regular);
    glass->setPadding(QMargins(16, 14, 16, 14));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(glass);
}

QString GameLivePanel::headerText() const { return m_header->text(); }

// Reads back the accessible names that setPlayers gave the rows, so it lists the players on
// display, at most five, and not everyone counted in the header.
QStringList GameLivePanel::listedNames() const {
    QStringList out;
    for (QWidget* w : m_rowWidgets) out.append(w->accessibleName());
    return out;
}

// Rebuilds the rows from scratch on each call. The header counts the whole array while the loop
// stops at five: eight players give a header of 8 over five rows, and an empty array gives 0 and
// no rows.
void GameLivePanel::setPlayers(const QJsonArray& players) {
    m_header->setText(u"正在玩 · %1 人"_s.arg(players.size()));
    // Deleting a widget also takes it out of its layout, so m_rows needs no cleaning. The list
    // must be cleared, or it would keep dangling pointers for the next call.
    qDeleteAll(m_rowWidgets);
    m_rowWidgets.clear();
    for (int i = 0; i < std::min<int>(5, int(players.size())); ++i) {
        const LivePlayer pl = livePlayerOf(players.at(i));
        auto* row = new QWidget;
        row->setAccessibleName(pl.name);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        // A missing or non-boolean "you" counts as false. The player's own row gets the accent ink
        // and the heavier weight.
        const bool own = players.at(i).toObject().value(u"you"_s).toBool(false);
        auto* name = new TovraLabel(pl.name, TovraLabel::body(13, [own](const TovraColors& c) {
            return own ? c.accentInk : c.inkSoft;
        }, own ? 700 : 500));
        h->addWidget(name, 1);
        if (!pl.progress.isEmpty()) h->addWidget(new TovraLabel(pl.progress, TovraLabel::body(11, shellSoft)));
        m_rows->addWidget(row);
        m_rowWidgets.append(row);
    }
}

// ---------------------------------------------------------------- shell

GamePageShell::GamePageShell(QString game, QString title, QString subtitle, QWidget* child, QString note,
                             QWidget* parent)
    : QWidget(parent), m_game(std::move(game)) {
    setObjectName(u"gamePageShell"_s);
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(20, 16, 20, 24);
    col->setSpacing(0);

    // Top bar; its right end keeps clear of the window buttons.
    auto* bar = new QHBoxLayout;
    bar->setSpacing(12);
    bar->setContentsMargins(0, 0, TovraWindowInsets::controls(), 0);
    {
        // The kit's pill, going back through the route's pop guard.
        Pressable* back = makeTovraBackPill(nullptr);
        back->setObjectName(u"shellBack"_s);
        // Without a navigator, or with nothing to pop, the tap does nothing.
        connect(back, &Pressable::activated, this, [this] {
            if (Navigator* nav = Navigator::of(this); nav && nav->canPop()) nav->maybePop();
        });
        // Decided once, from the window size at construction.
        back->setVisible(!TovraForm::duoDevice(QSizeF(window()->size())));
        bar->addWidget(back);
    }
    // This stretch and the one after the brand share the free width equally, so the brand stands
    // midway between its neighbours.
    bar->addStretch();
    {
        auto* brand = new QHBoxLayout;
        brand->setSpacing(6);
        brand->addWidget(new TovraLogo(22, 66));
        brand->addWidget(new TovraLabel(u"zivo"_s, TovraLabel::body(14, [](const TovraColors& c) { return c.ink; }, 600)));
        bar->addLayout(brand);
    }
    bar->addStretch();
    {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto* avatar = new ChipAvatar;
        h->addWidget(avatar);
        auto* name = new TovraLabel(QString(), TovraLabel::body(13, [](const TovraColors& c) { return c.ink; }, 600));
        name->setObjectName(u"shellAccountName"_s);
        h->addWidget(name);
        Pressable* chip = glassPill(row, u"账号"_s);
        chip->setObjectName(u"shellAccount"_s);
        m_chip = chip;
        // The raw pointers stay valid because both widgets live inside the chip, and the chip is
        // the context of the connection: when it goes, the connection goes too.
        auto sync = [avatar, name] {
            const AppState& app = AppState::instance();
            name->setText(app.signedIn() ? app.displayName() : u"游客"_s);
            avatar->sync();
        };
        // The signal reports later changes only, so the first state is filled in by hand.
        sync();
        connect(&AppState::instance(), &Notifier::changed, chip, sync);
        connect(chip, &Pressable::activated, this, [this] { showGameAccount(this); });
        bar->addWidget(chip);
    }
    col->addLayout(bar);
    col->addSpacing(28);

    auto* t = new TovraLabel(title, TovraLabel::heading(30));
    t->setObjectName(u"shellTitle"_s);
    t->setAlignment(Qt::AlignHCenter);
    col->addWidget(t);
    col->addSpacing(6);
    auto* sub = new TovraLabel(subtitle, TovraLabel::body(13, shellSoft));
    sub->setObjectName(u"shellSubtitle"_s);
    sub->setAlignment(Qt::AlignHCenter);
    sub->setWordWrap(true);
    col->addWidget(sub);
    col->addSpacing(20);
    // The child may be null; otherwise the layout makes it part of the page, which then owns it.
    if (child) col->addWidget(child);
    col->addSpacing(16);
    m_live = new GameLivePanel;
    m_live->hide();
    col->addWidget(m_live);
    if (!note.isEmpty()) {
        col->addSpacing(14);
        auto* n = new TovraLabel(note, TovraLabel::body(11, shellSoft));
        n->setWordWrap(true);
        col->addWidget(n);
    }
    // Takes up spare height, so a short page stays at the top of the viewport.
    col->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    TovraScrollBehavior::apply(scroll);
    scroll->setWidget(page);
    // Has to come after setWidget, which turns automatic background filling on for the widget it
    // receives and would hide the backdrop.
    page->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TovraBackground(scroll));
}

GamePageShell::~GamePageShell() {
    // Null when the page was never shown. It is stopped here, before the base destructor deletes
    // it as a child.
    if (m_presence) m_presence->stop();
}

void GamePageShell::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Show events come again each time the page reappears; the presence is created and started
    // only for the first.
    if (m_presence) return;
    m_presence = new GameLivePresence(m_game, {}, this);
    // Connected before start, so that a list reported during start is not missed.
    connect(m_presence, &GameLivePresence::listChanged, this, [this] {
        m_live->setPlayers(m_presence->list());
        m_live->setVisible(!m_presence->list().isEmpty());
    });
    m_presence->start();
}
