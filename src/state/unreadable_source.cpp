#include "state/unreadable_source.h"

namespace {
QList<UnreadableSource*>& unreadableSources() {
    static QList<UnreadableSource*> all;
    return all;
}
}  // namespace

UnreadableSource::UnreadableSource() { unreadableSources().append(this); }

UnreadableSource::~UnreadableSource() { unreadableSources().removeAll(this); }

QList<UnreadableSource*> UnreadableSource::sources() { return unreadableSources(); }
