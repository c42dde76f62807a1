#include "home/ui/home_empty_card.h"

#include "widgets/glass_surface.h"

QWidget* makeEmptyHomeCard(const HomeSlot& slot, QWidget* parent) {
    auto* card = new TovraCard(nullptr, parent);
    card->setObjectName(QStringLiteral("home-card-empty:") + homeCardName(slot.id));
    card->setAccessibleName(homeCardName(slot.id));
    return card;
}
