/*
 * Fills every home slot with the empty card, whatever the form, and makes the lantern entry a
 * zero-size named widget.
 */
#include "pages/home/home_card_factory.h"

#include "pages/home/home_empty_card.h"

#include <QWidget>

QWidget* makeHomeCard(const HomeSlot& slot, HomeForm, QWidget* parent) { return makeEmptyHomeCard(slot, parent); }

QWidget* makeLanternEntry(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("lantern-entry"));
    box->setFixedSize(0, 0);
    return box;
}
