#pragma once
// What the check-in scroll page, the volume-complete sheet and the poster
// show: which volume, the sync strip's words, each day slot's state, the
// poster's excerpt and the names its file is offered under. Pure functions.

#include <QList>
#include <QString>
#include <optional>

#include "checkin/checkin_models.h"
#include "toolkit/color_matrix.h"

// The volume on show: the requested number (the last volume when none)
// clamped to the volumes there are; with none at all, `current` when nothing
// is asked for, else an empty volume of that number.
CheckinVolume checkinShownVolume(const QList<CheckinVolume>& volumes, const CheckinVolume& current,
                                 std::optional<int> requested);
// The number a step of `delta` volumes leads to; none when it would leave the
// volumes there are.
std::optional<int> checkinSteppedVolume(const QList<CheckinVolume>& volumes, int shown, int delta);
// Volume N as the volume-complete sheet hands it on: an empty one when there
// are fewer than N.
CheckinVolume checkinVolumeNumbered(const QList<CheckinVolume>& volumes, int n);

struct CheckinSyncState {
    bool syncing = false;
    bool guest = false;
    bool problem = false;
    std::optional<QString> message;
    std::optional<QString> conflictDate;
};
// The first rule that holds; none when the strip takes no space.
std::optional<QString> checkinSyncStripText(const CheckinSyncState& s);

enum class CheckinSlotLook { empty, visited, reflected };
CheckinSlotLook checkinSlotLook(const QList<CheckinDayEntry>& entries, int slot);
// The stamp of a filled slot: "已回签", "已做到" or none.
std::optional<QString> checkinStampText(const CheckinDayEntry& e);
// A day's face while the day has no reflection: each channel takes a little
// of the others and is lifted by 8, so the face looks washed out.
ColorMatrix checkinMutedMatrix();
// The reflection on one line (line breaks as spaces); empty when blank.
QString checkinReflectionLine(const CheckinDayEntry& e);

// The poster's one line of reflection: the latest non-blank one, on one
// line, cut at 34 UTF-16 units with "…".
QString checkinPosterExcerpt(const CheckinVolume& v);
// "05.01 · 事业签"; the stored text when the date cannot be read.
QString checkinPosterDateLine(const CheckinDayEntry& e);
// "已回签", "已做到" or "来过了".
QString checkinPosterState(const CheckinDayEntry& e);
// The names the file is offered under and the text shared with it.
QString checkinPosterSaveName(const CheckinVolume& v);
QString checkinPosterShareName(const CheckinVolume& v);
QString checkinPosterShareText(const CheckinVolume& v);
