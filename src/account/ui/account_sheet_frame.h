#pragma once
// The frame the account's record sheets share (versions a sync replaced,
// records no store can read): a title with a close button, a soft
// explanation and a divider over the list, and the list's scroll area and
// empty state.

#include <QString>

#include "widgets/feedback.h"

class QVBoxLayout;
class QWidget;

// Lays the frame out in `sheet`; returns the layout the list goes in.
QVBoxLayout* buildAccountSheetFrame(QWidget* sheet, const QString& title, const QString& explanation);
// Empties the list (its widgets are deleted a turn later).
void clearAccountSheetList(QVBoxLayout* list);
// A transparent vertical scroll area filling the list; the layout its rows go in.
QVBoxLayout* addAccountSheetScroll(QVBoxLayout* list);
void showAccountSheetEmpty(QVBoxLayout* list, TovraEmptyState::Args empty);
