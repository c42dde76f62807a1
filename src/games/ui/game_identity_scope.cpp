/*
 * Keeps the address of an identity in a dynamic property of a widget and finds it again by
 * climbing the parent chain, so moving a widget elsewhere changes what it reads.
 */
#include "games/ui/game_identity_scope.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* kProperty = "_gameIdentity";
}

void GameIdentityScope::set(QWidget* w, const GameIdentity& identity) {
    if (!w) return;
    w->setProperty(kProperty, QVariant::fromValue(static_cast<const void*>(&identity)));
    w->update();
}

const GameIdentity& GameIdentityScope::of(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        const QVariant v = p->property(kProperty);
        if (v.isValid())
            if (const void* ptr = v.value<const void*>()) return *static_cast<const GameIdentity*>(ptr);
    }
    return identityOf(QString());
}
