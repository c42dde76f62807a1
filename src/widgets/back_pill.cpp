/*
 * Wraps a glass panel that only draws the arrow and the word in a Pressable that takes the input,
 * focus and accessible name, so the caller gets one widget to place and the press scale covers the
 * whole pill.
 */
#include "widgets/back_pill.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "toolkit/ui/navigator.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/pressable.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

Pressable* makeTovraBackPill(QWidget* page) {
    auto* tap = new Pressable;
    tap->setObjectName(u"backPill"_s);
    tap->setAccessibleName(u"返回"_s);
    tap->setActive(true);
    tap->setFocusPolicy(Qt::StrongFocus);
    PressableStyle s;
    s.pressedScale = 0.96;
    s.hoverLift = 2;
    // Half the fixed height of 40, so the target's corners follow the capsule.
    s.radius = 20;
    tap->setStyle(s);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(new AppIcon(strokeSvg(u"<path d=\"M19 12H5\"/><path d=\"M12 19l-7-7 7-7\"/>"_s, 2.2), 16,
                             std::nullopt));
    h->addWidget(new TovraLabel(u"返回"_s, TovraLabel::body(14, [](const TovraColors& c) { return c.ink; }, 500)));
    auto* pill = new TovraGlassPanel(row, 999, TovraGlassMaterial::regular);
    pill->setReadableText(false);
    pill->setWhiteVeil(false);
    pill->setPadding(QMargins(14, 0, 14, 0));
    pill->setBoxSize(std::nullopt, 40);
    // Without this the panel, which fills the target, would receive the mouse itself.
    pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Its own shadow would be cut at the tap target's edge; the tap target's
    // hover shadow stands in.
    pill->setShadows(TovraShadows{});
    auto* box = new QVBoxLayout(tap);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(pill);
    tap->setFixedHeight(40);
    // With page as the context object, Qt drops the connection when the page dies, so the captured
    // pointer is not used afterwards.
    if (page) QObject::connect(tap, &Pressable::activated, page, [page] { popOrHome(page); });
    return tap;
}
