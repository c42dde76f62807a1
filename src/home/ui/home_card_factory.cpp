/*
 * Turns a slot of the home grid into its card by a switch on the slot's id, and makes the lantern
 * pill of the top bar.
 */
#include "home/ui/home_card_factory.h"

#include <QWidget>

#include "home/ui/cards/home_cards.h"
#include "home/ui/home_empty_card.h"

QWidget* makeHomeCard(const HomeSlot& slot, HomeForm, QWidget* parent) {
    QWidget* card = nullptr;
    // There is no default: a new HomeCardId needs its own case here, or card is still null when
    // setParent is called on it below.
    switch (slot.id) {
    case HomeCardId::checkin: card = new CheckinCard; break;
    case HomeCardId::todo: card = new TodoHomeCard(false); break;
    case HomeCardId::mood: card = new MoodHomeCard; break;
    case HomeCardId::ledger: card = new LedgerHomeCard; break;
    case HomeCardId::velmor: card = new VelmorCard; break;
    case HomeCardId::cook: card = new CookCard; break;
    case HomeCardId::calendar: card = new CalendarCard; break;
    case HomeCardId::quote: card = new QuoteCard; break;
    case HomeCardId::game: card = new HomeGameCard(slot.key); break;
    case HomeCardId::res: card = new HomeResCard(slot.key); break;
    case HomeCardId::mbti: card = new MbtiHomeCard; break;
    case HomeCardId::cardCollection: card = new CardCollectionEntry; break;
    // The weather card is the grid's.
    case HomeCardId::weather: return makeEmptyHomeCard(slot, parent);
    }
    // The weather slot has already returned by now, with its parent set.
    card->setParent(parent);
    return card;
}

QWidget* makeLanternEntry(QWidget* parent) { return new LanternEntry(parent); }
