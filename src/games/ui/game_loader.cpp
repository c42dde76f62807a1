/*
 * Turns a game key into a page widget through a table of factories keyed by the GamePage number.
 * The table fills itself: registering, asking and building all run installGamePages first, so
 * callers need no set-up step. A key travels through gamePageFor to a table entry and then to a
 * new widget. When the key, the entry or the factory yields nothing, buildGamePage ends in the
 * missing-game page instead of a null pointer.
 */
#include "games/ui/game_loader.h"

#include <QHash>
#include <QString>

#include "games/ui/game_page_shell.h"
#include "theme/ui/tovra_context.h"
#include "widgets/tovra_label.h"

// Game pages: one include per registered page.
// (sudoku page include)
#include "games/sudoku/ui/game_sudoku_page.h"

// (mini-game page includes)
#include "games/g2048/ui/game_2048_page.h"
#include "games/memory/ui/game_memory_page.h"
#include "games/slide/ui/game_slide_page.h"
#include "games/snake/ui/game_snake_page.h"
#include "games/ui/game_brake_web_page.h"
#include "games/ui/game_jump_page.h"
#include "games/ui/game_liquid_page.h"
#include "games/ui/game_nono_page.h"
#include "games/ui/game_peng_page.h"
#include "games/ui/game_sheep_page.h"
#include "games/ui/play_page.h"
#include "games/ui/word_game_page.h"

// (ring-wave page include)
#include "games/ridezidaru/ui/ridezidaru_page.h"

using namespace Qt::StringLiterals;

namespace {

// A function-local static is built on the first call, so a registration made while another file's
// statics are still being initialised finds a working table.
QHash<int, GamePageFactory>& factories() {
    static QHash<int, GamePageFactory> f;
    return f;
}

// The pages built in, registered on the first lookup.
void installGamePages() {
    static bool done = false;
    if (done) return;
    // Set before the registrations, because registerGamePage calls back into this function; set
    // after them, the first lookup would recurse without end.
    done = true;
    // One line per game whose page exists, in catalogue order.
    // g2048, gmem:
    registerGamePage(GamePage::G2048, [] { return new Game2048Page; });
    registerGamePage(GamePage::Memory, [] { return new GameMemoryPage; });
    // gsudoku:
    registerGamePage(GamePage::Sudoku, [] { return new GameSudokuPage; });

    // gnono:
    registerGamePage(GamePage::Nono, [] { return new GameNonoPage; });
    // gslide, gsnake:
    registerGamePage(GamePage::Slide, [] { return new GameSlidePage; });
    registerGamePage(GamePage::Snake, [] { return new GameSnakePage; });
    // gsheep:
    registerGamePage(GamePage::Sheep, [] { return new GameSheepPage; });
    // gjump, gpeng:
    registerGamePage(GamePage::Jump, [] { return new GameJumpPage; });
    registerGamePage(GamePage::Peng, [] { return new GamePengPage; });
    // gbrake:
    registerGamePage(GamePage::BrakeWeb, [] { return new GameBrakeWebPage; });
    // gidiom, gfeihua:
    registerGamePage(GamePage::Idiom, [] { return new GameIdiomPage; });
    registerGamePage(GamePage::Feihua, [] { return new GameFeihuaPage; });
    // gliquid:
    registerGamePage(GamePage::Liquid, [] { return new GameLiquidPage; });
    // gridezidaru:
    registerGamePage(GamePage::Ridezidaru, [] { return new RidezidaruPage; });

}

}  // namespace

void registerGamePage(GamePage page, GamePageFactory factory) {
    // The built-in pages go in first, so a caller's factory replaces the built-in one instead of
    // being overwritten by a later first lookup.
    installGamePages();
    if (factory) factories().insert(int(page), std::move(factory));
    else factories().remove(int(page));
}

bool hasGamePage(const QString& key) {
    installGamePages();
    const GamePage page = gamePageFor(key);
    // Looks for the table entry without running the factory, so asking builds no widget.
    return page != GamePage::Missing && factories().contains(int(page));
}

QWidget* buildPlayPage() { return new PlayPage; }

QWidget* buildMissingGamePage() {
    auto* soon = new TovraLabel(u"敬请期待"_s, [](const TovraColors& c) {
        return TovraContext::heading(c, {.color = c.ink, .size = 22});
    });
    soon->setObjectName(u"missingGameSoon"_s);
    soon->setAlignment(Qt::AlignCenter);
    soon->setMinimumHeight(160);
    auto* page = new GamePageShell(u"missing"_s, u"游戏"_s, u"这个游戏还没准备好"_s, soon, QString());
    page->setObjectName(u"missingGame"_s);
    return page;
}

QWidget* buildGamePage(const QString& key) {
    installGamePages();
    const GamePage page = gamePageFor(key);
    // Missing is checked before the table, so nothing registered under that value is ever built
    // from here. A factory that returns null falls through to the placeholder too.
    if (page != GamePage::Missing)
        if (auto it = factories().constFind(int(page)); it != factories().cend() && *it)
            if (QWidget* w = (*it)()) return w;
    return buildMissingGamePage();
}
