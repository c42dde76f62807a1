/*
 * Puts a turn-based word duel against the AI on one page, in two variants: poem lines that contain
 * a key character, and chained idioms. The game object holds the match; when it signals a change,
 * sync() reads it again and pushes phase, stats, chain, input state and status row into the
 * widgets. Input travels the other way, through submit() and the button callbacks, and the game
 * answers through four hooks for clearing, focus, scrolling and toasts. The two page classes add
 * the texts, the row builder and the status line, and have to install the row builder before their
 * first sync(). Widget callbacks hold plain pointers to the game, so the widgets must be destroyed
 * before it.
 */
#include "games/ui/word_game_page.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>
#include <QVBoxLayout>

#include "games/feihua_game.h"
#include "games/game_identity.h"
#include "games/idiom_game.h"
#include "games/ui/game_controls.h"
#include "games/ui/game_identity_scope.h"
#include "games/ui/game_leaderboard.h"
#include "games/ui/game_scaffold.h"
#include "theme/box_painter.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_toast.h"
#include "widgets/figures.h"

using namespace Qt::StringLiterals;

namespace {

const QString kWordRestartIcon = u"<path d=\"M21 12a9 9 0 1 1-2.64-6.36\"/><path d=\"M21 3v6h-6\"/>"_s;

// The alpha is 0 to 255 and replaces the one in the colour: 40 gives about 16 % opacity, 80 about
// 31 %.
QColor wordPageAlpha(QRgb c, int a) {
    QColor q = QColor::fromRgba(c);
    q.setAlpha(a);
    return q;
}

}  // namespace

// ---------------------------------------------------------------- status row

WordStatusRow::WordStatusRow(QWidget* parent) : QWidget(parent) {
    setObjectName(u"word-status"_s);
    m_bar = new TovraProgressBar(1, this);
    m_bar->setBarHeight(6);
    // Leaves room for the tallest trailing widget used here, the 46-px locked key button, with 3
    // px above and below it.
    setMinimumHeight(52);
}

// Takes the whole left side at once, because a change in any text moves what stands to its right.
// That is why place() runs on each call and not only on a resize.
void WordStatusRow::set(QString note, QString pillLabel, QString pillValue, int remaining, int total) {
    m_note = std::move(note);
    m_pillLabel = std::move(pillLabel);
    m_pillValue = std::move(pillValue);
    m_remaining = remaining;
    // At least 1, so the division for the bar cannot hit zero. With 30 of 120 seconds left the bar
    // stands at 0.25.
    m_total = std::max(1, total);
    const GameIdentity& id = GameIdentityScope::of(this);
    // The last ten seconds count as low: 11 is still normal, 10 is not. paintEvent() repeats this
    // limit for the number, so change both together.
    const bool low = remaining < 11;
    m_bar->setColors(QColor::fromRgba(low ? id.deep : id.primary), wordPageAlpha(id.deep, 40));
    m_bar->setValue(double(remaining) / m_total);
    place();
    update();
}

// Shown only while no trailing widget is set; paintEvent() prefers the widget.
void WordStatusRow::setTrailingText(QString caption, QString value) {
    m_trailCaption = std::move(caption);
    m_trailValue = std::move(value);
    update();
}

// The row becomes the widget's parent and so its owner. Calling it again with the same widget just
// places it afresh, which is how a changed size hint takes effect, since no layout watches it.
void WordStatusRow::setTrailing(QWidget* w) {
    m_trailing = w;
    w->setParent(this);
    place();
}

bool WordStatusRow::event(QEvent* e) {
    // The text and pill colours are looked up during painting, so a repaint is enough to pick up
    // the new skin for them.
    if (TovraContext::isSkinChange(e)) update();
    return QWidget::event(e);
}

namespace {
struct WordStatusGeometry {
    QRectF note, pill, seconds, bar;
};
}  // namespace

// The single source of positions for place() and paintEvent(), so the bar, a child widget, lines
// up with the painted parts. It runs left to right from 14. With no note, a 30-px label and a
// 16-px value, the pill is 30 + 16 + 20 = 66 wide, the seconds start at 14 + 66 + 10 = 90 and the
// bar at 90 + 34 + 10 = 134.
static WordStatusGeometry wordStatusGeometry(const QWidget* w, const QString& note, const QString& label,
                                             const QString& value) {
    const TovraColors c = TovraContext::c(w);
    WordStatusGeometry g;
    double x = 14;
    const double mid = w->height() / 2.0;
    if (!note.isEmpty()) {
        const double nw = TovraText::measure(note, TovraContext::body(c, {.size = 11}), 0).width();
        g.note = QRectF(x, mid - 8, nw, 16);
        x += nw + 8;
    }
    // Measured with the same sizes and weight that paintEvent() draws with; if one changes alone,
    // the value no longer fits its pill. The extra 20 is 10 px of padding on each side.
    const double pw = TovraText::measure(label, TovraContext::body(c, {.size = 11}), 0).width() +
                      TovraText::measure(value, TovraContext::body(c, {.size = 15, .weight = 700}), 0).width() + 20;
    g.pill = QRectF(x, mid - 14, pw, 28);
    x += pw + 10;
    // A fixed width, with the number right-aligned in it, keeps the bar still when the count drops
    // from 100 to 99.
    g.seconds = QRectF(x, mid - 13, 34, 26);
    x += 34 + 10;
    g.bar = QRectF(x, mid - 3, 58, 6);
    return g;
}

void WordStatusRow::place() {
    const WordStatusGeometry g = wordStatusGeometry(this, m_note, m_pillLabel, m_pillValue);
    m_bar->setGeometry(g.bar.toRect());
    if (m_trailing) {
        const QSize s = m_trailing->sizeHint();
        m_trailing->setGeometry(width() - 14 - s.width(), (height() - s.height()) / 2, s.width(), s.height());
    }
}

void WordStatusRow::resizeEvent(QResizeEvent*) { place(); }

void WordStatusRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TovraColors c = TovraContext::c(this);
    const GameIdentity& id = GameIdentityScope::of(this);
    const WordStatusGeometry g = wordStatusGeometry(this, m_note, m_pillLabel, m_pillValue);
    const TovraTextOptions line{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false};
    if (!m_note.isEmpty()) TovraText::paint(p, g.note, m_note, TovraContext::body(c, {.color = c.inkSoft, .size = 11}), line);
    TovraBoxPainter::paint(p, g.pill, g.pill.height() / 2, {.fill = QColor::fromRgba(id.soft), .border = Qt::transparent});
    const TovraTextStyle label = TovraContext::body(c, {.color = c.dark ? QColor::fromRgba(id.deep) : c.ink2, .size = 11});
    const double lw = TovraText::measure(m_pillLabel, label, 0).width();
    TovraText::paint(p, QRectF(g.pill.left() + 10, g.pill.top(), lw, g.pill.height()), m_pillLabel, label, line);
    // The value begins where the label ends, so the two read as one text in two styles.
    TovraText::paint(p, QRectF(g.pill.left() + 10 + lw, g.pill.top(), g.pill.width() - lw - 10, g.pill.height()),
                     m_pillValue, TovraContext::body(c, {.color = id.primaryInk(), .size = 15, .weight = 700}), line);
    const bool low = m_remaining < 11;
    TovraText::paint(p, g.seconds, QString::number(m_remaining),
                     TovraContext::hand(c, low ? (c.dark ? id.onDark() : QColor::fromRgba(id.deep)) : c.ink, 20, {.weight = 700}),
                     {.alignment = Qt::AlignRight | Qt::AlignVCenter, .wrap = false});
    // Laid out from the right edge inwards: in a row 400 wide, a 30-px value starts at 356 and a
    // 40-px caption before it at 316.
    if (!m_trailing && !m_trailValue.isEmpty()) {
        const TovraTextStyle cap = TovraContext::body(c, {.color = c.inkSoft, .size = 11});
        const TovraTextStyle val = TovraContext::body(c, {.color = wordHueInk(c, id), .size = 15, .weight = 700});
        const double vw = TovraText::measure(m_trailValue, val, 0).width();
        const double cw = TovraText::measure(m_trailCaption, cap, 0).width();
        const double right = width() - 14;
        TovraText::paint(p, QRectF(right - vw, 0, vw, height()), m_trailValue, val, line);
        TovraText::paint(p, QRectF(right - vw - cw, 0, cw, height()), m_trailCaption, cap, line);
    }
}

// ---------------------------------------------------------------- the poem game's key change

namespace {

// A pill that looks locked until two answers are accepted. The look is all it handles: setState()
// leaves the active flag alone, and a tap goes on to changeKey() at any count.
class FeihuaKeyButton : public Pressable {
public:
    explicit FeihuaKeyButton(QWidget* parent) : Pressable(parent) {
        setAccessibleName(u"换个令字"_s);
        setActive(true);
        setObjectName(u"feihua-change"_s);
    }
    void setState(int accepted) {
        m_accepted = accepted;
        updateGeometry();
        update();
    }
    // The extra 16 px while locked hold the unlock line under the pill. Once it is gone the widget
    // shrinks to the pill, and the status row centres it again.
    QSize sizeHint() const override { return {86, m_accepted < 2 ? 46 : 30}; }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        const GameIdentity& id = GameIdentityScope::of(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_accepted < 2 ? 0.4 : 1.0);
        // The half-pixel inset puts the 1-px stroke on whole pixels, from 0 to 30, which matches
        // the surface radius of 15.
        const QRectF pill(0.5, 0.5, width() - 1, 29);
        p.setPen(QPen(wordPageAlpha(id.primary, 80), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(pill, 14.5, 14.5);
        TovraText::paint(p, pill, u"换个令字"_s, TovraContext::body(c, {.color = wordHueInk(c, id), .size = 13, .weight = 700}),
                         {.alignment = Qt::AlignCenter, .wrap = false});
        // Only the pill is dimmed; the unlock line below is drawn at full opacity. It counts down:
        // 2 more at zero accepted, 1 more at one.
        p.setOpacity(1);
        if (m_accepted < 2)
            TovraText::paint(p, QRectF(0, 31, width(), 15), u"再对 "_s + QString::number(2 - m_accepted) + u" 句解锁"_s,
                             TovraContext::body(c, {.color = c.inkSoft, .size = 10}),
                             {.alignment = Qt::AlignCenter, .wrap = false});
    }
    double surfaceRadius() const override { return 15; }

private:
    int m_accepted = 0;
};

}  // namespace

// ---------------------------------------------------------------- page

WordGamePage::WordGamePage(std::unique_ptr<WordChainGame> game, WordGameLook look, QWidget* parent)
    : QWidget(parent), m_look(std::move(look)), m_game(std::move(game)) {
    setObjectName(m_look.game + u"-page"_s);
    m_menu = new WordMenuShell(m_look.title, m_look.menuSubtitle, m_look.rules, m_look.footnote);
    m_play = new QWidget;
    m_chain = new WordChainPanel(m_play);
    m_status = new WordStatusRow(m_play);
    // A plain pointer for the button callbacks. The page owns the game and deletes the frame
    // first, so it stays valid for as long as they can fire.
    WordChainGame* g = m_game.get();
    m_input = new WordInputRow(m_look.hint, m_look.maxLength, [this] { submit(); }, m_play);
    auto* column = new QVBoxLayout(m_play);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(0);
    column->addWidget(m_chain, 1);
    column->addWidget(new TovraDivider(m_play));
    column->addWidget(m_status);
    column->addWidget(m_input);
    m_input->setFixedHeight(48);
    m_result = new WordResultPanel([g] { g->start(); });
    m_shell = new WordBoardShell(m_menu, m_play, m_result);

    GameScaffoldArgs a;
    a.game = m_look.game;
    a.title = m_look.title;
    a.actionsTopGap = 12;
    // This points into the game object, one more reason why the frame has to go before the game.
    a.liveProgress = &m_game->live();
    a.live = true;
    a.rankKey = m_look.rankKey;
    a.sideDashboard = true;
    a.boardMaxWidth = 760;
    a.hideActionsWithKeyboard = true;
    m_frame = new GameScaffold(a, m_shell, this);

    m_count = new GameScorePill(m_look.countLabel, u"0"_s, false, 62);
    m_best = new GameScorePill(u"最长记录"_s, u"0"_s, false, 62);
    m_frame->setStats({m_count, m_best});
    m_start = new GameActionButton(
        {.label = m_look.startLabel, .onTap = [g] { g->start(); }, .icon = kWordRestartIcon, .primary = true});
    m_start->setObjectName(u"word-start"_s);
    const QString rankKey = m_look.rankKey, rankTitle = m_look.rankTitle;
    auto* rank = new GameActionButton(
        {.label = u"排行榜"_s, .onTap = [this, rankKey, rankTitle] { showGameLeaderboard(this, rankKey, rankTitle); },
         .icon = gameTrophyIcon()});
    m_frame->setActions({m_start, new GameRankAction(rank)});

    // These hooks capture the page, so the destructor clears them before it takes the widgets
    // down.
    m_game->onClearInput = [this] { m_input->field()->clear(); };
    m_game->onFocusInput = [this] {
        // A hidden page must not pull the focus away from what is on screen. A request dropped
        // here is made good by showEvent() if a game is running.
        if (isVisible()) m_input->field()->setFocus(Qt::OtherFocusReason);
    };
    m_game->onScrollLatest = [this] { scrollWordChainLatest(m_chain); };
    m_game->onAppToast = [this](const QString& text) { AppToast::show(this, text); };
    m_input->field()->installEventFilter(this);
    // The on-screen keyboard: the board gives up the room it covers, and the
    // newest entry stays in view.
    connect(QGuiApplication::inputMethod(), &QInputMethod::keyboardRectangleChanged, this, [this] {
        const QRectF kb = QGuiApplication::inputMethod()->keyboardRectangle();
        // The height counts only while the keyboard is visible; otherwise the inset returns to 0
        // and the board gets its room back.
        m_shell->setKeyboardInset(QGuiApplication::inputMethod()->isVisible() ? kb.height() : 0);
        scrollWordChainLatest(m_chain);
    });
    // There is no first sync() here: the look has no row builder yet, and a virtual call from this
    // constructor would not reach the derived syncStatus(). Each derived constructor calls sync()
    // at its end instead.
    connect(m_game.get(), &Notifier::changed, this, &WordGamePage::sync);
}

WordGamePage::~WordGamePage() {
    // The game is a member and outlives this body, while the input field and the chain panel do
    // not. Cutting the hooks and the change signal first keeps a late call from reaching deleted
    // widgets.
    m_game->onClearInput = nullptr;
    m_game->onFocusInput = nullptr;
    m_game->onScrollLatest = nullptr;
    m_game->onAppToast = nullptr;
    disconnect(m_game.get(), nullptr, this, nullptr);
    // The frame's children still send events as they go.
    m_input->field()->removeEventFilter(this);
    // Deleted by hand, because QWidget would delete its children only after the members, and the
    // game with them, are gone.
    delete m_frame;
}

// Passes on the guard's verdict along with the text and leaves the decision to the game. The field
// is not cleared here; the game does that through onClearInput.
void WordGamePage::submit() {
    m_game->submitFromEnter(wordEnterGuardPasses(m_input->field()), m_input->field()->text());
}

bool WordGamePage::eventFilter(QObject* o, QEvent* e) {
    if (o == m_input->field() && e->type() == QEvent::FocusIn) scrollWordChainLatest(m_chain);
    return QWidget::eventFilter(o, e);
}

// Rebuilds the display from the game's present state and keeps nothing from the last call, so it
// may run at any time once the row builder is set.
void WordGamePage::sync() {
    const WordChainGame& g = *m_game;
    m_shell->setPhase(g.phase());
    m_count->setValue(QString::number(m_look.countIsScore ? g.score() : g.accepted()));
    m_best->setValue(QString::number(g.best()));
    const QList<WordChainEntry>& chain = g.chain();
    const auto row = m_look.row;
    const int n = int(chain.size());
    // The panel asks for rows newest first while the chain is stored oldest first, hence the
    // flipped index: with 5 entries, row 0 is entry 4 and row 4 is entry 0. The chain and the row
    // builder are captured by value, so rows built later still match the count given here.
    m_chain->set(
        n,
        [chain, row, n, this](int i) {
            const WordChainEntry& e = chain.at(n - 1 - i);
            return row(e, i == 0, m_chain);
        },
        g.feedback());
    // Typing is blocked while the AI's reply is pending; the change signal that ends the wait
    // opens the field again.
    m_input->setInputEnabled(!g.waitingForAi());
    syncStatus();
    // The result panel is filled in phase 2 alone. "最长链" is the length of the whole chain, with
    // the entries of both sides, so it can differ from the accepted count beside it.
    if (g.phase() == 2) {
        m_result->set(g.resultTitle(), g.resultSubtitle(), g.won(),
                      {{m_look.countStat, QString::number(g.accepted())},
                       {u"最长链"_s, QString::number(chain.size())},
                       {u"本局得分"_s, QString::number(g.score()), true}});
    }
}

void WordGamePage::resizeEvent(QResizeEvent*) { m_frame->setGeometry(rect()); }

void WordGamePage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Catches up on a focus request that onFocusInput dropped while the page was hidden.
    if (m_game->playing()) m_input->field()->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- the two games

namespace {

// The texts and limits of the poem game. A true in a rule marks an emphasised run. The turn length
// in the rules is plain text, while the status bar uses FeihuaGame::kTurnSeconds, so a change to
// one needs the other. The row builder is missing here because it needs the game, which the
// constructor creates.
WordGameLook feihuaLook() {
    WordGameLook l;
    l.game = u"gfeihua"_s;
    l.title = u"飞花令"_s;
    l.menuSubtitle = u"说出含有令字的诗句"_s;
    l.rules = {
        {{u"系统随机抽一个"_s}, {u"令字"_s, true}, {u"，你与 AI 轮流说出含这个字的诗句"_s}},
        {{u"每回合 "_s}, {u"120 秒"_s, true}, {u"，超时即结束本局"_s}},
        {{u"每句基础 "_s}, {u"+10 分"_s, true}, {u"；答对 "_s}, {u"2 句后 ×2"_s, true}, {u"、"_s}, {u"4 句后 ×4"_s, true},
         {u"，之后每多 2 句倍率再加 2 倍"_s}},
        {{u"答满 2 句后即可"_s}, {u"随时换个令字"_s, true}, {u"，换字不影响已累计的倍数"_s}},
    };
    l.footnote = u"AI 对战 · GLM-5.3-Flash 实时抽字与对诗"_s;
    l.countLabel = u"本局得分"_s;
    l.countIsScore = true;
    l.startLabel = u"开始飞花令"_s;
    l.rankKey = u"feihua"_s;
    l.rankTitle = u"飞花令 · 玩家排行"_s;
    l.hint = u"输入一句诗，选候选词后点发送"_s;
    l.maxLength = 128;
    l.countStat = u"本局对句"_s;
    return l;
}

// The idiom counterpart, under the same condition: the seconds in the rules have to agree with
// IdiomGame::kTurnSeconds.
WordGameLook idiomLook() {
    WordGameLook l;
    l.game = u"gidiom"_s;
    l.title = u"成语接龙"_s;
    l.menuSubtitle = u"上一个成语的尾字，就是你要接的读音"_s;
    l.rules = {
        {{u"你与 AI 轮流接龙，"_s}, {u"只要尾字与首字同音"_s, true}, {u"即可，不区分声调"_s}},
        {{u"每回合 "_s}, {u"60 秒"_s, true}, {u"，超时即结束本局"_s}},
        {{u"接对一个基础 "_s}, {u"+10 分"_s, true}, {u"；答对 "_s}, {u"2 个后 ×2"_s, true}, {u"、"_s},
         {u"4 个后 ×4"_s, true}, {u"，之后每多 2 个倍率再加 2 倍"_s}},
        {{u"成语需真实存在，由 AI 判定；本局用过的不能重复"_s}},
    };
    l.footnote = u"AI 对战 · GLM-5.3-Flash 实时出题与判定"_s;
    l.countLabel = u"本局接龙"_s;
    l.startLabel = u"开始接龙"_s;
    l.rankKey = u"idiom"_s;
    l.rankTitle = u"成语接龙 · 玩家排行"_s;
    l.hint = u"输入成语，选候选词后点发送"_s;
    l.maxLength = 64;
    l.countStat = u"本局接龙"_s;
    return l;
}

// A side other than "ai" or "you" counts as the opening entry and gets the neutral ink;
// wordTagOf() makes the same split for the tag.
QColor wordSideColor(const GameIdentity& id, const QString& side) {
    if (side == u"ai"_s) return QColor::fromRgba(id.deep);
    if (side == u"you"_s) return QColor::fromRgba(id.primary);
    return QColor::fromRgba(id.ink);
}

QString wordTagOf(const QString& side) {
    if (side == u"ai"_s) return u"AI"_s;
    if (side == u"you"_s) return u"你"_s;
    return u"起手"_s;
}

}  // namespace

// The form for the running app: shared results and AI service, no fixed seed. The other
// constructor lets the caller supply all three.
GameFeihuaPage::GameFeihuaPage(QWidget* parent) : GameFeihuaPage(GameResults::app(), WordAi::service(), std::nullopt, parent) {}

GameFeihuaPage::GameFeihuaPage(GameResults results, WordAi ai, std::optional<std::uint64_t> seed, QWidget* parent)
    : WordGamePage(std::make_unique<FeihuaGame>(std::move(results), std::move(ai), seed), feihuaLook(), parent) {
    FeihuaGame* g = &feihua();
    // The key is read when a row is built, so after a key change rebuilt rows mark the new
    // character in older lines too.
    m_look.row = [g](const WordChainEntry& e, bool, const QWidget* context) {
        const GameIdentity& id = GameIdentityScope::of(context);
        WordChainRowData r;
        r.sideColor = wordSideColor(id, e.side);
        r.tag = wordTagOf(e.side);
        r.meta = e.label;
        r.showMeta = true;
        r.wordInk = QColor::fromRgba(id.ink);
        r.strongInk = id.primaryInk();
        // Every occurrence of the key character stands out.
        const QString key = g->keyCharacter();
        // Collects plain characters until a key character closes the run. With key "春", "春江春水"
        // becomes 春 strong, 江 plain, 春 strong, 水 plain; the check for an empty run avoids a blank
        // piece at the front. An empty key matches nothing, so the line stays one plain run.
        QString run;
        for (const QChar ch : e.text) {
            if (QString(ch) == key) {
                if (!run.isEmpty()) r.word.append({run, false});
                r.word.append({QString(ch), true});
                run.clear();
            } else {
                run += ch;
            }
        }
        if (!run.isEmpty()) r.word.append({run, false});
        return r;
    };
    // Created without a parent; setTrailing() hands it to the status row. m_change has to be set
    // before sync(), as syncStatus() uses it at once.
    auto* change = new FeihuaKeyButton(nullptr);
    m_change = change;
    connect(change, &Pressable::activated, this, [g] { g->changeKey(); });
    m_status->setTrailing(change);
    sync();
}

// The cast holds because the constructor passes a FeihuaGame to the base.
FeihuaGame& GameFeihuaPage::feihua() const { return static_cast<FeihuaGame&>(game()); }

void GameFeihuaPage::syncStatus() {
    const FeihuaGame& g = feihua();
    m_status->set({}, u"令字 "_s, g.keyCharacter().isEmpty() ? u"—"_s : g.keyCharacter(), g.remaining(),
                  FeihuaGame::kTurnSeconds);
    // State first, then placement: setTrailing() reads the size hint, which setState() may just
    // have changed from 46 to 30 px high.
    static_cast<FeihuaKeyButton*>(m_change)->setState(g.accepted());
    m_status->setTrailing(m_change);
}

GameIdiomPage::GameIdiomPage(QWidget* parent) : GameIdiomPage(GameResults::app(), WordAi::service(), std::nullopt, parent) {}

GameIdiomPage::GameIdiomPage(GameResults results, WordAi ai, std::optional<std::uint64_t> seed, QWidget* parent)
    : WordGamePage(std::make_unique<IdiomGame>(std::move(results), std::move(ai), seed), idiomLook(), parent) {
    m_look.row = [](const WordChainEntry& e, bool newest, const QWidget* context) {
        const GameIdentity& id = GameIdentityScope::of(context);
        WordChainRowData r;
        r.sideColor = wordSideColor(id, e.side);
        r.tag = wordTagOf(e.side);
        // A label of nothing but spaces counts as none, and its meta text is hidden.
        r.meta = e.label.trimmed();
        r.showMeta = !r.meta.isEmpty();
        r.wordInk = QColor::fromRgba(id.ink);
        r.strongInk = id.primaryInk();
        // Only the newest entry marks its last character, the one the next idiom has to link to:
        // "画龙点睛" splits into 画龙点 plain and 睛 strong. Empty text takes the other branch, as it has
        // no last character to split off.
        if (newest && !e.text.isEmpty()) r.word = {{e.text.chopped(1), false}, {e.text.right(1), true}};
        else r.word = {{e.text, false}};
        return r;
    };
    sync();
}

IdiomGame& GameIdiomPage::idiom() const { return static_cast<IdiomGame&>(game()); }

void GameIdiomPage::syncStatus() {
    const IdiomGame& g = idiom();
    // The note is there only while the AI is awaited. When it goes, the pill, seconds and bar move
    // left into its place.
    m_status->set(g.waitingForAi() ? u"AI 兜底中…"_s : QString(), u"需接 "_s, g.needLabel(), g.remaining(),
                  IdiomGame::kTurnSeconds);
    // This page sets no trailing widget, so the multiplier is painted as text at the right edge.
    m_status->setTrailingText(u"当前 "_s, u"×"_s + QString::number(g.multiplier()));
}
