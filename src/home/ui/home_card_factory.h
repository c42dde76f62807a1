#pragma once
// Where the home grid gets its cards: one function per view the home page
// places but does not draw itself. The grid asks makeHomeCard for every
// slot except the weather card (which it builds itself), wraps the result
// in a TovraFieldScope of homeCardTone(slot.id) and keeps it sized to the
// slot's rectangle; a card chooses its own layout from the size it gets.

#include "home/home_bento_layout.h"

class QWidget;

// The card of slot.id (slot.key names the record of the keyed kinds, "" when
// none), parented to `parent`. Never null.
QWidget* makeHomeCard(const HomeSlot& slot, HomeForm form, QWidget* parent);

// The top bar's lantern pill; the bar shows it only while the event window
// is open. Never null.
QWidget* makeLanternEntry(QWidget* parent);
