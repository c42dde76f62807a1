/*
 * Shows a game's ranking, either as a rail beside the game or as a modal sheet. Both hosts create
 * a GameBoardLoader, put the same GameBoardPanel around it and ask for data on their first
 * showing. The loader is the shared state: chips and the retry button only call it, and its
 * changed signal makes the panel and the list inside it read everything again in their sync
 * methods. Since no widget changes the selection by itself, the highlighted chip, the rows and the
 * footer follow the same source. The rows are painted by hand from one BoardEntry.
 */
#include "games/ui/game_leaderboard.h"
#include "theme/color_math.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "games/game_avatar.h"
#include "games/game_board_loader.h"
#include "games/ui/game_controls.h"
#include "state/app_state.h"
#include "widgets/app_toast.h"
#include "theme/fonts.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "widgets/app_image.h"
#include "widgets/figures.h"
#include "widgets/modal.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace {

QColor soft(const TovraColors& c) { return c.inkSoft; }

// Wrapping and ellipsis are off so that the full natural width comes back; chips and the score
// column take their size from it.
double oneLine(const QString& t, const TovraTextStyle& s) {
    return TovraText::measure(t, s, 0, {.maxLines = 1, .wrap = false, .ellipsis = false}).width();
}

// Centres the line by hand: the text goes into a strip one line high around the middle of r. In a
// box 30 high with a line height of 18 the strip starts at 6. Only the horizontal part of the
// alignment is used, and text that is too long ends in an ellipsis.
void paintLine(QPainter& p, const QRectF& r, const QString& t, const TovraTextStyle& s, Qt::Alignment a) {
    const double lh = s.lineHeight();
    TovraText::paint(p, QRectF(r.left(), r.center().y() - lh / 2, r.width(), lh), t, s,
                     {.alignment = (a & Qt::AlignHorizontal_Mask) | Qt::AlignTop, .maxLines = 1, .wrap = false,
                      .ellipsis = true});
}

// The half-pixel inset keeps the 1-wide border crisp and inside r. The radius is limited to half
// the height, so 999 simply means a pill: a box 30 high is 29 after the inset and gets 14.5. A
// fully transparent border is not drawn. Antialiasing stays on for the caller.
void roundBox(QPainter& p, const QRectF& r, double radius, const QColor& fill, const QColor& border) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF in = r.adjusted(0.5, 0.5, -0.5, -0.5);
    const double rr = std::min(radius, in.height() / 2);
    path.addRoundedRect(in, rr, rr);
    p.fillPath(path, fill);
    if (border.alpha() > 0) {
        p.setPen(QPen(border, 1));
        p.drawPath(path);
    }
}

QScrollArea* bareScroll() {
    auto* s = new QScrollArea;
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->viewport()->setAutoFillBackground(false);
    // The type selector limits the rule to the scroll area, so it does not spread to the rows
    // inside.
    s->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    TovraScrollBehavior::apply(s);
    return s;
}

// The first of each pair is the key handed to the loader's selectBoardTab, the second the label
// shown on the chip.
const QList<GameDifficulty>& splitTabs() {
    static const QList<GameDifficulty> tabs = {{kBoardTabPlayer, u"玩家榜"_s}, {kBoardTabAi, u"AI 榜"_s}};
    return tabs;
}

// One chip of GameDiffTabs.
class Chip : public Pressable {
public:
    Chip(const QString& label) : m_label(label) {
        setActive(true);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(label);
        setStyle({.pressedScale = 0.96, .radius = 999, .hoverLift = 1, .hoverShadow = false});
    }
    // Set from outside by GameDiffTabs, which has to call update() afterwards because a plain
    // field does not repaint the chip.
    bool selected = false;
    // Leaves 14 of padding on both sides of the label and rounds up so that the text is not
    // elided: a label 40.3 wide gives 69.
    QSize sizeHint() const override {
        const TovraTextStyle s = TovraContext::body(this, {.size = 12, .weight = 600});
        return QSize(int(std::ceil(oneLine(m_label, s) + 28)), 30);
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        const QRectF box = contentRect();
        if (selected) roundBox(p, box, 999, c.accentLt, c.accent);
        else roundBox(p, box, 999, c.surface2, c.line);
        const QColor ink = selected ? (c.dark ? c.onAccent : c.ink) : c.inkSoft;
        paintLine(p, box, m_label, TovraContext::body(c, {.color = ink, .size = 12, .weight = 600}), Qt::AlignHCenter);
    }

private:
    QString m_label;
};

}  // namespace

// ---------------------------------------------------------------- chips

GameDiffTabs::GameDiffTabs(QList<GameDifficulty> items, QString selected,
                           std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_selected(std::move(selected)), m_onChanged(std::move(onChanged)) {
    // Lets a layout ask heightForWidth, since the height depends on how many rows the chips wrap
    // into.
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    rebuild();
}

// The panel calls this on every loader change, so equal items have to return early. A rebuild
// deletes the chips, and one of them may be the chip whose click led to the change.
void GameDiffTabs::setItems(QList<GameDifficulty> items) {
    if (items == m_items) return;
    m_items = std::move(items);
    rebuild();
}

// Relies on m_chips and m_items having the same order. A key without a match leaves no chip
// highlighted. The callback is not run, so the loader can set the selection without being called
// back.
void GameDiffTabs::setSelected(const QString& key) {
    m_selected = key;
    for (int i = 0; i < m_chips.size(); ++i) {
        static_cast<Chip*>(m_chips[i])->selected = m_items[i].first == key;
        m_chips[i]->update();
    }
}

// QList::value returns a null pointer for an index outside the list.
QWidget* GameDiffTabs::chipAt(int i) const { return m_chips.value(i); }

void GameDiffTabs::rebuild() {
    qDeleteAll(m_chips);
    m_chips.clear();
    for (const GameDifficulty& item : m_items) {
        auto* chip = new Chip(item.second);
        chip->setParent(this);
        chip->setObjectName(u"chip:"_s + item.first);
        chip->selected = item.first == m_selected;
        // The handler needs its own copy of the key, because item refers into m_items, which
        // setItems replaces.
        const QString key = item.first;
        // A click only reports the key. The highlight stays where it is until the owner answers
        // with setSelected.
        connect(chip, &Pressable::activated, this, [this, key] {
            if (m_onChanged) m_onChanged(key);
        });
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        chip->show();
        m_chips.append(chip);
    }
    updateGeometry();
    // Places the new chips now, because a resize event comes only if the layout really gives this
    // widget another size.
    place(width(), true);
}

// Flows the chips from left to right with gaps of 8 and returns the height used; without apply it
// only measures, so the height promised to the layout and the real placement cannot differ. With a
// width of 200 and chips 80, 70 and 60 wide, all 30 high, the third would end at 226, so it moves
// to y = 38 and the result is 68.
int GameDiffTabs::place(int width, bool apply) const {
    int x = 0, y = 0, rowH = 0;
    for (QWidget* chip : m_chips) {
        const QSize s = chip->sizeHint();
        // Testing x > 0 keeps a chip wider than the whole row on the current row instead of
        // leaving an empty one above it.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += rowH + 8;
            rowH = 0;
        }
        if (apply) chip->setGeometry(x, y, s.width(), s.height());
        x += s.width() + 8;
        rowH = std::max(rowH, s.height());
    }
    return m_chips.isEmpty() ? 0 : y + rowH;
}

int GameDiffTabs::heightForWidth(int w) const { return place(w, false); }

// The hint is for a single row: chips of 80, 70 and 60 add up to 234 with their gaps, less the
// last gap 226. The huge width given to place rules out wrapping, and without chips the size is
// zero.
QSize GameDiffTabs::sizeHint() const {
    int w = 0;
    for (QWidget* c : m_chips) w += c->sizeHint().width() + 8;
    return QSize(std::max(0, w - 8), place(1 << 20, false));
}

void GameDiffTabs::resizeEvent(QResizeEvent*) { place(width(), true); }

// ---------------------------------------------------------------- row

GameRankRow::GameRankRow(const BoardEntry& entry, QWidget* parent) : QWidget(parent), m_entry(entry) {
    setFixedHeight(56);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(entry.name);
    const QString url = playerAvatarUrl(entry.av.value_or(QString()));
    // Without a picture address there is no avatar widget, and m_avatar is tested before use
    // elsewhere in the row.
    if (!url.isEmpty()) {
        m_avatar = new AppImage(this);
        m_avatar->setDecodeWidth(84);
        m_avatar->setFit(AppImage::Fit::cover);
        m_avatar->setFixedSize(30, 30);
        m_avatar->setMask(QRegion(0, 0, 30, 30, QRegion::Ellipse));
        // Lets the mouse through to the row, so the picture does not form a dead spot.
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_avatar->setSource(url);
        // The row has to repaint once the picture is there, because paintEvent then leaves out the
        // disc with the initial.
        connect(m_avatar, &AppImage::shown, this, [this] { update(); });
    }
}

void GameRankRow::resizeEvent(QResizeEvent*) {
    // Left margin, badge and gap, 48 in all. This has to match the disc in paintEvent, or the
    // picture would not cover the place of the initial; both have their top at 13 in a row 56
    // high.
    if (m_avatar) m_avatar->move(10 + 28 + 10, (height() - 30) / 2);
}

// Works inwards from both edges: badge and avatar on the left, then the score column, measured
// from its text, on the right. The name gets what is left between them and is elided there.
void GameRankRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const QRectF box = QRectF(rect()).adjusted(0, 2, 0, -2);
    if (m_entry.you) roundBox(p, box, AppRadii::small(), ColorMath::withAlpha(c.accentLt, 150), ColorMath::withAlpha(c.accent, 120));

    // Rank badge.
    const QRectF badge(10, height() / 2.0 - 14, 28, 28);
    // These colours hold for ranks from 4 on; rank 1 takes the strong accent, ranks 2 and 3 the
    // light one.
    QColor fill = c.surface2, digits = c.inkSoft;
    if (m_entry.rank == 1) {
        fill = c.accent;
        digits = c.dark ? c.onAccent : c.ink;
    } else if (m_entry.rank == 2 || m_entry.rank == 3) {
        fill = c.accentLt;
        digits = c.accentInk;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(badge);
    paintLine(p, badge, QString::number(m_entry.rank), TovraContext::hand(c, digits, 14, {.weight = 700}),
              Qt::AlignHCenter);

    // Avatar or initial.
    const QRectF disc(badge.right() + 10, height() / 2.0 - 15, 30, 30);
    // Covers a missing picture as well as one still loading or failed. An empty name is shown as a
    // question mark.
    if (!m_avatar || m_avatar->phase() != AppImage::Phase::shown) {
        p.setBrush(c.tintNeutral.alpha() > 0 ? c.tintNeutral : c.surface2);
        p.setPen(QPen(c.line, 1));
        p.drawEllipse(disc);
        const QString initial = m_entry.name.isEmpty() ? u"?"_s : m_entry.name.left(1);
        paintLine(p, disc, initial, TovraContext::body(c, {.color = c.ink2, .size = 13, .weight = 700}), Qt::AlignHCenter);
    }

    // Score and age at the right.
    const TovraTextStyle scoreStyle = TovraContext::hand(c, c.accentInk, 16, {.weight = 700});
    const std::optional<QString> age = rankTimeAgo(m_entry.ts);
    const TovraTextStyle ageStyle = TovraContext::body(c, {.color = c.inkSoft, .size = 10});
    // The 2 extra units keep rounding from eliding a number that fits. A very long score counts
    // for at most 40 % of the row, 160 of 400, so that the name keeps some space.
    const double scoreW = std::min(oneLine(QString::number(m_entry.score), scoreStyle) + 2, width() * 0.4);
    const double rightW = std::max(scoreW, age ? oneLine(*age, ageStyle) + 2 : 0.0);
    const QRectF right(width() - 12 - rightW, 0, rightW, height());
    if (age) {
        // Score and age are centred as one block. With line heights of 22 and 14 in a row of 56,
        // the score starts at 10 and the age at 32.
        const double total = scoreStyle.lineHeight() + ageStyle.lineHeight();
        const double top = height() / 2.0 - total / 2;
        paintLine(p, QRectF(right.left(), top, rightW, scoreStyle.lineHeight()), QString::number(m_entry.score),
                  scoreStyle, Qt::AlignRight);
        paintLine(p, QRectF(right.left(), top + scoreStyle.lineHeight(), rightW, ageStyle.lineHeight()), *age,
                  ageStyle, Qt::AlignRight);
    } else {
        paintLine(p, right, QString::number(m_entry.score), scoreStyle, Qt::AlignRight);
    }

    // Name in the middle.
    const double nx = disc.right() + 10;
    // On a very narrow row the score column can reach past the start of the name; the width is
    // then held at zero instead of turning negative.
    paintLine(p, QRectF(nx, 0, std::max(0.0, right.left() - 10 - nx), height()), m_entry.name,
              TovraContext::body(c, {.color = c.ink, .size = 14, .weight = 700}), Qt::AlignLeft);
}

// ---------------------------------------------------------------- board view

GameRankBoard::GameRankBoard(GameBoardLoader* loader, QWidget* parent) : QWidget(parent), m_loader(loader) {
    // Spinner, list and placeholder share one column with equal stretch, and sync leaves just the
    // one for the current view visible, which then fills the space. The loader is borrowed and has
    // to outlive this widget's use of it.
    setObjectName(u"gameRankBoard"_s);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_spinner = new QWidget;
    {
        auto* col = new QVBoxLayout(m_spinner);
        col->addStretch();
        col->addWidget(new TovraSpinner(22), 0, Qt::AlignHCenter);
        col->addSpacing(10);
        col->addWidget(new TovraLabel(u"正在加载排行榜…"_s, TovraLabel::body(13, soft)), 0, Qt::AlignHCenter);
        col->addStretch();
    }
    stack->addWidget(m_spinner, 1);

    m_scroll = bareScroll();
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    m_list = new QVBoxLayout(body);
    m_list->setContentsMargins(0, 2, 0, 8);
    m_list->setSpacing(2);
    // This stretch stays the last item of the list: it pushes a short ranking to the top, and sync
    // inserts the rows before it.
    m_list->addStretch();
    m_scroll->setWidget(body);
    // Repeated on purpose: QScrollArea::setWidget switches the automatic background on for the
    // widget it takes, which would hide the surface behind the list.
    body->setAutoFillBackground(false);
    stack->addWidget(m_scroll, 1);

    m_placeholder = new QWidget;
    {
        auto* col = new QVBoxLayout(m_placeholder);
        col->setContentsMargins(16, 16, 16, 16);
        col->addStretch();
        col->addWidget(new AppIcon(strokeSvg(gameTrophyIcon(), 1.6), 34, std::nullopt), 0, Qt::AlignHCenter);
        col->addSpacing(10);
        m_placeText = new TovraLabel(QString(), TovraLabel::body(14, [](const TovraColors& c) { return c.ink2; }, 600));
        m_placeText->setObjectName(u"rankPlaceholderText"_s);
        m_placeText->setAlignment(Qt::AlignHCenter);
        m_placeText->setWordWrap(true);
        col->addWidget(m_placeText);
        col->addSpacing(4);
        m_placeDetail = new TovraLabel(QString(), TovraLabel::body(12, soft));
        m_placeDetail->setAlignment(Qt::AlignHCenter);
        m_placeDetail->setWordWrap(true);
        col->addWidget(m_placeDetail);
        col->addSpacing(12);
        m_retry = new AccentButton(u"重新加载"_s);
        m_retry->setObjectName(u"rankRetry"_s);
        m_retry->setWidth(132);
        m_retry->setHeight(40);
        connect(m_retry, &Pressable::activated, this, [this] { m_loader->load(); });
        col->addWidget(m_retry, 0, Qt::AlignHCenter);
        col->addStretch();
    }
    stack->addWidget(m_placeholder, 1);

    m_bar = new MotionValue(this);
    connect(m_loader, &GameBoardLoader::changed, this, [this] { sync(); });
    // The loader may already hold a state, so the first sync does not wait for a signal.
    sync();
}

// isHidden looks at the widget's own flag and not at its parents, so the answer is right even
// before the window is shown.
QString GameRankBoard::placeholderText() const { return m_placeholder->isHidden() ? QString() : m_placeText->text(); }
bool GameRankBoard::showsSpinner() const { return !m_spinner->isHidden(); }
// Marks a reload while older rows are still on show; a load without rows has the spinner view
// instead.
bool GameRankBoard::showsProgressBar() const { return m_loader->view() == GameBoardLoader::View::Rows && m_loader->loading(); }

// Brings the whole view in line with the loader and can be called at any time, in any state. The
// Empty and Error views share the placeholder, so both have to set the detail line and the retry
// button, or the previous case would remain visible.
void GameRankBoard::sync() {
    const GameBoardLoader::View view = m_loader->view();
    m_spinner->setVisible(view == GameBoardLoader::View::Spinner);
    m_scroll->setVisible(view == GameBoardLoader::View::Rows);
    m_placeholder->setVisible(view == GameBoardLoader::View::Empty || view == GameBoardLoader::View::Error);
    if (view == GameBoardLoader::View::Empty) {
        m_placeText->setText(m_loader->emptyText());
        m_placeDetail->hide();
        m_retry->hide();
    } else if (view == GameBoardLoader::View::Error) {
        m_placeText->setText(u"排行榜暂时无法加载"_s);
        m_placeDetail->setText(u"网络异常，请稍后重试"_s);
        m_placeDetail->show();
        m_retry->show();
    }
    const QList<BoardEntry> shown = m_loader->shownRows();
    // Rows are rebuilt only when the entries differ. Other changes, such as the start of a reload,
    // keep the row widgets and with them their loaded avatars.
    if (shown != m_shown) {
        m_shown = shown;
        // Deleting a widget also takes it out of its layout, so only the stretch is left in
        // m_list.
        qDeleteAll(m_rowViews);
        m_rowViews.clear();
        for (const BoardEntry& e : shown) {
            auto* row = new GameRankRow(e);
            // count() - 1 is the place of the final stretch; inserting there one after another
            // keeps the order of the entries.
            m_list->insertWidget(m_list->count() - 1, row);
            m_rowViews.append(row);
        }
    }
    if (showsProgressBar()) {
        // The test keeps a second change during the same load from starting the sweep again.
        if (!m_bar->isRunning()) m_bar->loop(1200);
    } else {
        m_bar->jumpTo(0);
    }
    update();
}

void GameRankBoard::resizeEvent(QResizeEvent* e) { QWidget::resizeEvent(e); }

// Draws the thin bar on this widget itself, below its children; it shows through because the
// scroll area has no background.
void GameRankBoard::paintEvent(QPaintEvent*) {
    if (!showsProgressBar()) return;
    QPainter p(this);
    const TovraColors c = TovraContext::c(this);
    p.fillRect(QRectF(0, 0, width(), 2), ColorMath::withAlpha(c.accent, 50));
    const double t = m_bar->value();
    const double w = width() * 0.35;
    // The moving piece starts fully outside the left edge and ends fully outside the right one, so
    // the loop has no visible jump. With a width of 400 the piece is 140 wide and goes from -140
    // at t = 0 through 130 at 0.5 to 400 at 1.
    p.fillRect(QRectF(-w + (width() + w) * t, 0, w, 2), c.accent);
}

namespace {

// The footer's highlighted box.
class FooterPainter : public QObject {
public:
    using QObject::QObject;
    // The filter runs before the footer handles its own paint event, so the box lies under the
    // label. The cast relies on the filter being installed on a widget, as GameBoardPanel does.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            auto* w = static_cast<QWidget*>(o);
            QPainter p(w);
            const TovraColors c = TovraContext::c(w);
            roundBox(p, QRectF(w->rect()), AppRadii::small(), ColorMath::withAlpha(c.accentLt, 140), ColorMath::withAlpha(c.accent, 100));
        }
        // Returning false lets the event go on to the footer as usual.
        return false;
    }
};

}  // namespace

// ---------------------------------------------------------------- panel

GameBoardPanel::GameBoardPanel(Kind kind, GameBoardLoader* loader, QWidget* parent) : QWidget(parent), m_loader(loader) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    // The chips take their first items and selection from the loader, so it has to be set up
    // before the panel is made. Clicks go straight to the loader and come back through sync.
    m_diffChips = new GameDiffTabs(loader->difficulties(), loader->difficulty(),
                                   [loader](const QString& k) { loader->selectDifficulty(k); });
    m_diffChips->setObjectName(u"rankDifficulties"_s);
    m_splitChips = new GameDiffTabs(splitTabs(), loader->boardTab(), [loader](const QString& k) { loader->selectBoardTab(k); });
    m_splitChips->setObjectName(u"rankSplit"_s);
    // The sheet puts the split above the difficulties; the rail below.
    if (kind == Kind::Sheet) {
        col->addWidget(m_splitChips);
        col->addWidget(m_diffChips);
    } else {
        col->addWidget(m_diffChips);
        col->addWidget(m_splitChips);
    }
    auto* header = new QWidget;
    header->setObjectName(u"rankHeader"_s);
    {
        auto* h = new QHBoxLayout(header);
        // The side margins match GameRankRow, which starts its badge at 10 and ends its score 12
        // before the right edge.
        h->setContentsMargins(10, 0, 12, 0);
        h->setSpacing(0);
        auto* rank = new TovraLabel(u"名次"_s, TovraLabel::body(11, soft, 600));
        rank->setFixedWidth(38);
        h->addWidget(rank);
        h->addSpacing(10);
        h->addWidget(new TovraLabel(u"玩家"_s, TovraLabel::body(11, soft, 600)), 1);
        h->addWidget(new TovraLabel(u"分数"_s, TovraLabel::body(11, soft, 600)));
    }
    auto* headBox = new QVBoxLayout;
    headBox->setSpacing(6);
    headBox->addWidget(header);
    headBox->addWidget(new TovraDivider);
    col->addLayout(headBox);
    m_board = new GameRankBoard(loader);
    col->addWidget(m_board, 1);
    m_footer = new QWidget;
    m_footer->setObjectName(u"rankMeFooter"_s);
    {
        auto* h = new QHBoxLayout(m_footer);
        h->setContentsMargins(12, 10, 12, 10);
        m_footerText = new TovraLabel(QString(), TovraLabel::body(13, [](const TovraColors& c) { return c.ink; }, 700));
        m_footerText->setAlignment(Qt::AlignHCenter);
        h->addWidget(m_footerText);
        // The footer is the filter's parent and deletes it along with itself.
        m_footer->installEventFilter(new FooterPainter(m_footer));
    }
    col->addWidget(m_footer);
    connect(loader, &GameBoardLoader::changed, this, [this] { sync(); });
    // A failed refresh has its own signal and is reported in a toast, separately from the Error
    // view that the list takes from the loader's state.
    connect(loader, &GameBoardLoader::refreshFailed, this,
            [this] { AppToast::show(this, u"排行榜刷新失败，请稍后重试"_s); });
    sync();
}

QString GameBoardPanel::footerText() const { return m_footer->isHidden() ? QString() : m_footerText->text(); }

// Reads everything again from the loader after each change. The difficulty chips disappear when
// the game has none, the split chips when the ranking is not divided, and the footer when the
// loader has no entry for the player; me() is tested before it is dereferenced.
void GameBoardPanel::sync() {
    m_diffChips->setItems(m_loader->difficulties());
    m_diffChips->setSelected(m_loader->difficulty());
    m_diffChips->setVisible(!m_loader->difficulties().isEmpty());
    m_splitChips->setSelected(m_loader->boardTab());
    m_splitChips->setVisible(m_loader->aiSplit());
    if (m_loader->me()) {
        m_footerText->setText(rankMeFooterText(*m_loader->me()));
        m_footer->show();
    } else {
        m_footer->hide();
    }
}

// ---------------------------------------------------------------- rail

GameTabletRankRail::GameTabletRankRail(QString boardKey, QList<GameDifficulty> difficulties, QString initial,
                                       bool aiSplit, QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"gameRankRail"_s);
    // The loader comes before the panel, whose constructor already reads it, and belongs to the
    // rail as its child.
    m_loader = new GameBoardLoader(std::move(boardKey), std::move(difficulties), std::move(initial), aiSplit, this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_panel = new GameBoardPanel(GameBoardPanel::Kind::Rail, m_loader);
    col->addWidget(m_panel);
    // A finished game's score shows on the rail beside it at once.
    connect(&AppState::instance(), &AppState::scoreAccepted, this, [this](const QString& game) {
        // Before the first showing there is nothing to refresh, as showEvent will load anyway.
        // Scores for a ranking other than the one currently selected are ignored.
        if (m_loaded && game == m_loader->currentRankKey()) m_loader->load();
    });
}

void GameTabletRankRail::setConfig(QString boardKey, QList<GameDifficulty> difficulties, QString initial, bool aiSplit) {
    // Not shown yet: nothing loads; the first showing loads the new values.
    m_loader->reconfigure(std::move(boardKey), std::move(difficulties), std::move(initial), aiSplit, m_loaded);
}

// Show events come again whenever the rail reappears; the flag limits the automatic load to the
// first, and later ones keep the rows already there.
void GameTabletRankRail::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_loaded) return;
    m_loaded = true;
    m_loader->load();
}

// ---------------------------------------------------------------- sheet

GameLeaderboardSheet::GameLeaderboardSheet(QString boardKey, QString title, QList<GameDifficulty> difficulties,
                                           QString initial, bool aiSplit, QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"gameLeaderboardSheet"_s);
    m_loader = new GameBoardLoader(std::move(boardKey), std::move(difficulties), std::move(initial), aiSplit, this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(18, 10, 18, 18);
    col->setSpacing(0);
    // An empty widget that only reserves the space; paintEvent finds it by its object name and
    // draws the handle there, so both places have to use the same name.
    auto* grabber = new QWidget;
    grabber->setFixedSize(40, 5);
    grabber->setObjectName(u"sheetGrabber"_s);
    col->addWidget(grabber, 0, Qt::AlignHCenter);
    col->addSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new AppIcon(strokeSvg(gameTrophyIcon(), 2), 20, std::nullopt));
    auto* t = new TovraLabel(title + u" · 全站排行"_s, TovraLabel::heading(18));
    t->setObjectName(u"rankSheetTitle"_s);
    head->addWidget(t, 1);
    auto* close = new TovraGlassIconButton(AppIcon::named(u"close"_s), u"关闭"_s, 36);
    close->setObjectName(u"rankSheetClose"_s);
    connect(close, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    head->addWidget(close);
    col->addLayout(head);
    col->addSpacing(14);
    m_panel = new GameBoardPanel(GameBoardPanel::Kind::Sheet, m_loader);
    col->addWidget(m_panel, 1);
}

// Loads on the first showing only, so building a sheet costs no request.
void GameLeaderboardSheet::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_loaded) return;
    m_loaded = true;
    m_loader->load();
}

void GameLeaderboardSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TovraColors c = TovraContext::c(this);
    if (QWidget* g = findChild<QWidget*>(u"sheetGrabber"_s)) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.line2);
        // A radius of 2.5 is half the grabber's height of 5, which gives it round ends.
        p.drawRoundedRect(QRectF(g->geometry()), 2.5, 2.5);
    }
}

// Text and lists are taken by value because a coroutine keeps its own copies of such parameters
// while suspended, whereas references could outlive the caller's objects. The builder in turn
// captures copies for the sheet it creates.
QCoro::Task<> showGameLeaderboard(const QWidget* context, QString boardKey, QString title, bool aiSplit,
                                  QList<GameDifficulty> difficulties, QString initial) {
    TovraSheetArgs args;
    args.isScrollControlled = true;
    // The route's own background is transparent so that the glass panel forms the visible surface.
    args.backgroundColor = QColor(0, 0, 0, 0);
    auto build = [boardKey, title, aiSplit, difficulties, initial](Route&) -> QWidget* {
        auto* sheet = new GameLeaderboardSheet(boardKey, title, difficulties, initial, aiSplit);
        auto* panel = new TovraGlassPanel(sheet, AppRadii::modal(), TovraGlassMaterial::regular);
        panel->setObjectName(u"rankSheetPanel"_s);
        // 68 % of the window's height.
        if (Navigator* nav = Navigator::root()) panel->setFixedHeight(int(nav->height() * 0.68));
        return panel;
    };
    co_await showTovraSheet(context, args, build);
}
