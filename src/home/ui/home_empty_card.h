#pragma once
// A card with nothing on it yet: the glass card alone, named after its kind.

#include "home/home_bento_layout.h"

class QWidget;

QWidget* makeEmptyHomeCard(const HomeSlot& slot, QWidget* parent);
