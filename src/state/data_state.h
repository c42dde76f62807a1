#pragma once
// What the user is shown about the state of this device's data, for as long
// as it lasts: the account badge's line, the Me page's card and the question
// at quit all read it from the preferences' health.

#include <QString>

#include "services/prefs.h"

struct DataState {
    enum class Kind {
        saved,       // everything reached the disk
        unsaved,     // writes are refused for now (busy, I/O error, repair) and retried
        diskFull,    // the disk has no room left
        readOnly,    // the database can be read but not written
        unreadable,  // the database cannot be read: nothing of this run is written
    };
    Kind kind = Kind::saved;
    // Changes (keys) whose latest value is only in memory.
    int unsaved = 0;
    // The short line ("有 3 条改动未保存", "磁盘已满", …); empty when saved.
    QString badge;
    // The cause and what happens next, for the Me page; empty when saved.
    QString detail;

    static DataState of(const PrefsHealth& health);
    static DataState current() { return of(Prefs::health().value()); }
    bool isSaved() const { return kind == Kind::saved; }
};
