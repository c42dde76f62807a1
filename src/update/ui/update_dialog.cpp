/*
 * Builds the widgets that offer an update and plugs them into the check flow. The dialog has a
 * fixed upper part, built once in the constructor, and an actions panel that rebuild() throws away
 * and makes anew for the controller's current phase. Button presses go to the controller, which
 * answers with changed, toast or finished; finished closes the route, and showUpdateDialog turns
 * the route's value into a result for its caller. installUpdateDialogs has to run before a check
 * for these dialogs to appear, because the check reaches them through its hooks.
 */
#include "update/ui/update_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "theme/color_math.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace UpdateDialogUi {

using ColorFn = std::function<QColor(const TovraColors&)>;

TovraLabel* label(const QString& text, double size, ColorFn color, int weight = 400) {
    auto* l = new TovraLabel(text, TovraLabel::body(size, std::move(color), weight));
    return l;
}

// A small view that paints itself from the palette (follows light, dark and
// the field's palette live).
class Painted : public QWidget {
public:
    using Paint = std::function<void(QPainter&, const TovraColors&, const QRectF&)>;
    // The size is fixed because the paint callbacks use hard-coded coordinates. The 44 px tile,
    // for instance, puts its 22 px icon at 11, which is (44 - 22) / 2; changing one number means
    // changing the other.
    Painted(QSize size, Paint paint) : m_paint(std::move(paint)) { setFixedSize(size); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_paint(p, TovraContext::c(this), QRectF(rect()));
    }
    // The palette is looked up again in paintEvent, so a skin change needs no stored colour to be
    // refreshed, just a repaint. The event still goes on to QWidget.
    bool event(QEvent* e) override {
        if (e->type() == TovraContext::skinChangeEvent()) update();
        return QWidget::event(e);
    }

private:
    Paint m_paint;
};

const QString kDownloadIcon = u"<path d=\"M12 4v11\"/><path d=\"M7 10l5 5 5-5\"/><path d=\"M4 17v2a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-2\"/>"_s;
const QString kArrowIcon = u"<path d=\"M5 12h14\"/><path d=\"M13 6l6 6-6 6\"/>"_s;

QWidget* dot() {
    return new Painted(QSize(6, 6), [](QPainter& p, const TovraColors& c, const QRectF& r) {
        // Without a pen the circle stays inside its 6 x 6 box; an outline would reach half its
        // width past the edge and be cut off.
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        p.drawEllipse(r);
    });
}

// A null item becomes a stretch. {tile, titles, nullptr, chip} therefore pushes the chip to the
// right edge, and a null at both ends centres what lies between. If the chip itself is null, it
// merely adds a second stretch at the end.
QWidget* row(std::initializer_list<QWidget*> items, int spacing, Qt::Alignment align = Qt::AlignVCenter) {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget* i : items) {
        if (i) l->addWidget(i, 0, align);
        else l->addStretch(1);
    }
    return w;
}

// A filled or outlined action of the given height, stretched to the width.
AccentButton* action(const QString& text, int height, bool outline, const QString& name) {
    // Created without a parent: the layout it is added to hands it to the actions panel, so it is
    // deleted together with that panel.
    auto* b = new AccentButton(text);
    b->setHeight(height);
    b->setOutline(outline);
    b->setObjectName(name);
    return b;
}

}  // namespace UpdateDialogUi

UpdateDialog::UpdateDialog(UpdateInfo info, InstalledVersion installed, QWidget* parent) : QWidget(parent) {
    using namespace UpdateDialogUi;
    setObjectName(u"update-dialog"_s);
    // The controller is a child of the dialog and goes away with it. Both arguments are moved into
    // it, so from here on the update is read through the controller, not through info.
    m_controller = new UpdateDialogController(std::move(info), std::move(installed), this);
    const UpdateInfo& u = m_controller->info();

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Header: the download tile, the title and the version, the chip.
    auto* tile = new Painted(QSize(44, 44), [](QPainter& p, const TovraColors& c, const QRectF& r) {
        p.setPen(Qt::NoPen);
        // The tint is much weaker on a dark palette: alpha 90 of 255 against 220 on a light one.
        p.setBrush(ColorMath::withAlpha(c.accentLt, c.dark ? 90 : 220));
        p.drawRoundedRect(r, 12, 12);
        AppIcon::paint(p, QRectF(11, 11, 22, 22), strokeSvg(kDownloadIcon, 2), c.accentInk);
    });
    auto* titles = new QWidget;
    auto* tl = new QVBoxLayout(titles);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(2);
    tl->addWidget(new TovraLabel(u"发现新版本"_s, TovraLabel::heading(20)));
    auto* ver = label(u"Tovra v"_s + u.version, 12, [](const TovraColors& c) { return c.inkSoft; });
    ver->setObjectName(u"update-version"_s);
    tl->addWidget(ver);
    // Stays null for an optional update; row() accepts that.
    QWidget* chip = nullptr;
    if (u.mandatory) {
        auto* ch = new TovraChip(u"重要更新"_s);
        ch->setObjectName(u"update-mandatory-chip"_s);
        ch->setFontSize(11);
        ch->setPadding(10, 4);
        const TovraColors c = TovraContext::c(this);
        ch->setTextColor(c.stamp);
        ch->setFill(ColorMath::withAlpha(c.stamp, 34));
        ch->setBorder(ColorMath::withAlpha(c.stamp, 90));
        chip = ch;
    }
    col->addWidget(row({tile, titles, nullptr, chip}, 12));
    col->addSpacing(16);

    // Version card: current -> latest.
    auto* current = label(m_controller->currentText(), 13, [](const TovraColors& c) { return c.ink2; });
    current->setObjectName(u"update-current"_s);
    // Ignored width plus an equal stretch gives both version labels the same share whatever their
    // text length. The arrow stays in the middle and a long version string cannot widen the
    // dialog.
    current->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    current->setTextFormat(Qt::PlainText);
    auto* latest = label(m_controller->latestText(), 13, [](const TovraColors& c) { return c.accentInk; }, 600);
    latest->setObjectName(u"update-latest"_s);
    latest->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    latest->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* arrow = new Painted(QSize(24, 24), [](QPainter& p, const TovraColors& c, const QRectF& r) {
        p.setPen(QPen(c.line2, 1));
        p.setBrush(c.surface2);
        // A 1 px pen is centred on its path, so the circle is drawn half a pixel inside the 24 px
        // box; otherwise the outer half of the line would be clipped.
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        AppIcon::paint(p, QRectF(6, 6, 12, 12), strokeSvg(kArrowIcon, 2.2), c.ink2);
    });
    auto* versions = new QWidget;
    auto* vl = new QHBoxLayout(versions);
    vl->setContentsMargins(0, 0, 0, 0);
    vl->setSpacing(10);
    vl->addWidget(current, 1);
    vl->addWidget(arrow);
    vl->addWidget(latest, 1);
    auto* card = new TovraTintBox(versions, {.fill = [](const TovraColors& c) { return c.surface2; },
                                             .border = [](const TovraColors& c) { return c.line; },
                                             .radius = 14,
                                             .padding = QMargins(14, 12, 14, 12)});
    col->addWidget(card);
    col->addSpacing(16);

    // Notes.
    col->addWidget(row({dot(), label(u"更新内容"_s, 13, [](const TovraColors& c) { return c.ink; }, 600), nullptr}, 8));
    col->addSpacing(8);
    auto* notes = new QWidget;
    auto* nl = new QVBoxLayout(notes);
    nl->setContentsMargins(0, 0, 6, 0);
    nl->setSpacing(6);
    // The list has at least one entry, because the controller puts in a stock sentence when the
    // update brings no notes.
    for (const QString& note : m_controller->notes()) {
        auto* text = label(note, 13, [](const TovraColors& c) { return c.ink2; });
        // Wrapping is required here, since the scroll area below never scrolls sideways.
        text->setWordWrap(true);
        text->setObjectName(u"update-note"_s);
        auto* r = new QWidget;
        auto* rl = new QHBoxLayout(r);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->setSpacing(8);
        auto* d = new QWidget;
        auto* dl = new QVBoxLayout(d);
        // The 7 px above and the stretch below hold the dot beside the first line of text. Without
        // them it would drift to the middle of a note that wraps over several lines.
        dl->setContentsMargins(0, 7, 0, 0);
        dl->addWidget(dot());
        dl->addStretch(1);
        rl->addWidget(d);
        rl->addWidget(text, 1);
        nl->addWidget(r);
    }
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"update-notes"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    TovraScrollBehavior::apply(scroll);
    scroll->setWidget(notes);
    scroll->setMaximumHeight(168);
    // Short notes reserve their own height and long ones stop at the maximum: a hint of 90 gives a
    // minimum of 90, a hint of 400 gives 168 and the rest scrolls.
    scroll->setMinimumHeight(std::min(168, notes->sizeHint().height()));
    col->addWidget(scroll);

    const QString meta = m_controller->metaLine();
    // With neither size nor date known the line is left out together with its gap.
    if (!meta.isEmpty()) {
        col->addSpacing(10);
        auto* m = label(meta, 11, [](const TovraColors& c) { return c.inkSoft; });
        m->setObjectName(u"update-meta"_s);
        col->addWidget(m);
    }
    col->addSpacing(18);

    auto* actions = new QWidget;
    // This column outlives the panels: rebuild() swaps the one widget inside it, so the position
    // in the dialog never changes.
    m_actionsColumn = new QVBoxLayout(actions);
    m_actionsColumn->setContentsMargins(0, 0, 0, 0);
    col->addWidget(actions);

    QPointer<UpdateDialog> self(this);
    connect(m_controller, &UpdateDialogController::changed, this, &UpdateDialog::rebuild);
    connect(m_controller, &UpdateDialogController::toast, this, [self](const QString& t) {
        if (self) AppToast::show(self, t);
    });
    // The result travels as an int inside a QVariant; showUpdateDialog compares it with the same
    // enum cast, so both ends have to change together.
    connect(m_controller, &UpdateDialogController::finished, this, [self](UpdateDialogResult r) {
        if (self) tovraCloseRoute(self, QVariant(int(r)));
    });
    // Has to come after m_controller and m_actionsColumn are set, as rebuild() uses both.
    rebuild();
}

// The dialog is created before it is placed inside a PaperDialog and a route, so the syncClose()
// made during construction may find no paper. By the time it is shown the parents exist, and the
// close button, default button and pop guard can be set up.
void UpdateDialog::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    syncClose();
    // Back and outside taps ask the controller.
    if (Navigator* nav = Navigator::of(this)) {
        if (Route* r = nav->routeOf(this)) {
            // The guard asks canClose() at the moment of each attempt, so it follows the phase
            // without being set again. The weak pointer covers a route that outlives the
            // controller; the pop is then refused.
            QPointer<UpdateDialogController> c(m_controller);
            r->setPopGuard([c] { return c && c->canClose(); });
        }
    }
}

// Walks up the parents to the nearest PaperDialog and does nothing when there is none. The close
// button follows the same canClose() as the pop guard, so the visible button and the back gesture
// agree.
void UpdateDialog::syncClose() {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* paper = qobject_cast<PaperDialog*>(w)) {
            if (QWidget* close = paper->closeButton()) close->setVisible(m_controller->canClose());
            // Enter runs the phase's main action.
            paper->setDefaultButton(m_default);
            return;
        }
    }
}

// Runs on every changed signal, which includes progress reports during a download. No widget state
// inside the panel survives it, so whatever must last belongs in the controller.
void UpdateDialog::rebuild() {
    using namespace UpdateDialogUi;
    if (m_actions) {
        m_actionsColumn->removeWidget(m_actions);
        m_actions->hide();
        // Deletion has to wait for the event loop. A press on a button in this panel can lead
        // straight back here (startDownload, changed, rebuild), and deleting the panel at once
        // would destroy the button while it is still emitting. Until then it is hidden and out of
        // the layout.
        m_actions->deleteLater();
    }
    m_actions = new QWidget;
    // Cleared first because the old default button goes away with the old panel. Downloading and
    // installing leave it null, as they have no main action.
    m_default = nullptr;
    auto* col = new QVBoxLayout(m_actions);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    UpdateDialogController* c = m_controller;
    const bool mandatory = c->info().mandatory;
    using P = UpdateDialogController::Phase;
    switch (c->phase()) {
    case P::idle: {
        if (!c->installerFits()) {
            // Nothing to download here: say what there is and where to get it.
            auto* text = label(c->notFittingText(), 13, [](const TovraColors& k) { return k.ink2; });
            text->setWordWrap(true);
            text->setObjectName(u"update-not-for-this-system"_s);
            col->addWidget(text);
            auto* ok = action(u"知道了"_s, 48, false, u"update-ok"_s);
            m_default = ok;
            // Plain dismissal stores nothing, so the same version can be offered again;
            // skipVersion below is what records a choice. The controller is the connection's
            // context, so the lambda cannot run after it is gone.
            connect(ok, &Pressable::activated, c, [c] { emit c->finished(UpdateDialogResult::dismissed); });
            col->addWidget(ok);
            // Even a mandatory update can be closed in this branch, because canClose() allows it
            // when the installer does not fit. It still offers no skip.
            if (!mandatory) {
                auto* skip = action(u"跳过此版本"_s, 42, true, u"update-skip"_s);
                connect(skip, &Pressable::activated, c, &UpdateDialogController::skipVersion);
                col->addWidget(skip);
            }
            break;
        }
        // A mandatory update gets the notice and a single button; later and skip are left out, in
        // step with canClose() returning false.
        if (mandatory) {
            auto* notice = label(u"此版本包含重要更新，完成更新后才能继续使用。"_s, 12,
                                 [](const TovraColors& k) { return k.stamp; }, 500);
            notice->setWordWrap(true);
            notice->setObjectName(u"update-mandatory-notice"_s);
            col->addWidget(notice);
        }
        auto* now = action(u"立即更新"_s, 48, false, u"update-now"_s);
        m_default = now;
        connect(now, &Pressable::activated, c, &UpdateDialogController::startDownload);
        col->addWidget(now);
        if (!mandatory) {
            auto* later = action(u"稍后"_s, 42, true, u"update-later"_s);
            auto* skip = action(u"跳过此版本"_s, 42, true, u"update-skip"_s);
            connect(later, &Pressable::activated, c, [c] { emit c->finished(UpdateDialogResult::dismissed); });
            connect(skip, &Pressable::activated, c, &UpdateDialogController::skipVersion);
            auto* pair = new QWidget;
            auto* pl = new QHBoxLayout(pair);
            pl->setContentsMargins(0, 0, 0, 0);
            pl->setSpacing(10);
            // Equal stretch makes the two buttons the same width, whatever their labels.
            pl->addWidget(later, 1);
            pl->addWidget(skip, 1);
            col->addWidget(pair);
        }
        break;
    }
    case P::downloading: {
        auto* bar = new TovraProgressBar(c->progressValue().value_or(0));
        bar->setObjectName(u"update-progress"_s);
        bar->setBarHeight(8);
        // With an unknown total the bar is given 0, and this property tells that apart from a real
        // 0 percent.
        bar->setProperty("indeterminate", !c->progressValue().has_value());
        col->addWidget(bar);
        auto* status = label(c->statusLine(), 12, [](const TovraColors& k) { return k.ink2; });
        status->setObjectName(u"update-status"_s);
        col->addWidget(status);
        // The way out of a running download: canClose() is false in this phase, so the close
        // button is hidden and back is refused.
        auto* cancel = action(u"取消下载"_s, 42, true, u"update-cancel"_s);
        connect(cancel, &Pressable::activated, c, &UpdateDialogController::cancelDownload);
        col->addWidget(cancel);
        break;
    }
    // Offers no button at all. The phase ends when the installer answers, and the controller then
    // moves on by itself.
    case P::installing: {
        auto* spinner = new TovraSpinner(16);
        auto* text = label(c->installingText(), 13, [](const TovraColors& k) { return k.ink2; });
        text->setObjectName(u"update-installing"_s);
        col->addWidget(row({nullptr, spinner, text, nullptr}, 8));
        break;
    }
    case P::permission: {
        auto* text = label(u"Android 需要先允许 Tovra 安装应用。授权后回到这里继续安装。"_s, 12,
                           [](const TovraColors& k) { return k.ink2; });
        text->setWordWrap(true);
        col->addWidget(text);
        auto* settings = action(u"去系统设置"_s, 48, false, u"update-settings"_s);
        // The main action sends the user to the settings, while continuing is a separate press.
        // Opening the settings does not change the phase, so both buttons are still here on
        // return.
        m_default = settings;
        connect(settings, &Pressable::activated, c, &UpdateDialogController::openSettings);
        auto* go = action(u"我已允许，继续安装"_s, 42, true, u"update-continue"_s);
        connect(go, &Pressable::activated, c, &UpdateDialogController::continueInstall);
        col->addWidget(settings);
        col->addWidget(go);
        break;
    }
    case P::handedOver: {
        auto* text = label(c->handedOverText(), 13, [](const TovraColors& k) { return k.ink2; });
        text->setWordWrap(true);
        text->setObjectName(u"update-handed-over"_s);
        col->addWidget(text);
        // The path of the downloaded package is shown when the controller holds one, so the user
        // can find it.
        if (const auto file = c->file()) {
            auto* path = label(u"安装包："_s + *file, 11, [](const TovraColors& k) { return k.inkSoft; });
            path->setWordWrap(true);
            path->setObjectName(u"update-file"_s);
            col->addWidget(path);
        }
        auto* done = action(u"完成"_s, 48, false, u"update-done"_s);
        m_default = done;
        // Reports dismissed although the package was handed on. installStarted would make
        // checkForUpdates wait for a launcher and then quit the app, which is meant to stay open
        // here.
        connect(done, &Pressable::activated, c, [c] { emit c->finished(UpdateDialogResult::dismissed); });
        col->addWidget(done);
        break;
    }
    case P::error: {
        auto* text = label(c->errorText(), 12, [](const TovraColors& k) { return k.stamp; }, 500);
        text->setWordWrap(true);
        text->setObjectName(u"update-error"_s);
        col->addWidget(text);
        auto* retry = action(u"重试"_s, 48, false, u"update-retry"_s);
        m_default = retry;
        // Retry goes back through startDownload, also when it was the install that failed and not
        // the download.
        connect(retry, &Pressable::activated, c, &UpdateDialogController::startDownload);
        col->addWidget(retry);
        break;
    }
    }
    m_actionsColumn->addWidget(m_actions);
    // Comes last because it passes on the new m_default and the close state of the new phase.
    syncClose();
}

UpdateCheckingDialog::UpdateCheckingDialog(QWidget* parent) : QWidget(parent) {
    using namespace UpdateDialogUi;
    setObjectName(u"update-checking"_s);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    // The stretches on both sides keep spinner and text centred together.
    l->addStretch(1);
    l->addWidget(new TovraSpinner(18));
    l->addWidget(label(u"正在检查更新…"_s, 14, [](const TovraColors& c) { return c.ink; }, 500));
    l->addStretch(1);
}

QCoro::Task<UpdateDialogResult> showUpdateDialog(const QWidget* context, UpdateInfo info, InstalledVersion installed) {
    // Read before info is moved into the builder below; afterwards the parameter no longer holds
    // the update.
    const bool mandatory = info.mandatory;
    // The builder owns its copies, because the dialog is made from them and not from this
    // function's parameters. The lambda is not mutable, so UpdateDialog receives further copies.
    TovraContentBuilder build = [info = std::move(info), installed = std::move(installed)](Route&) {
        PaperDialogArgs a;
        a.maxWidth = 400;
        return new PaperDialog(new UpdateDialog(info, installed), a);
    };
    auto showing = showTovraDialog(context, build, !mandatory);
    const QVariant result = co_await std::move(showing);
    // Only an exact installStarted counts. A route closed without a value, by back or the close
    // button, yields an invalid QVariant and reads as dismissed.
    co_return result.isValid() && result.toInt() == int(UpdateDialogResult::installStarted)
        ? UpdateDialogResult::installStarted
        : UpdateDialogResult::dismissed;
}

// Replaces the whole set of hooks. exitApp is left empty here, so the check ends the app through
// QCoreApplication::exit.
void installUpdateDialogs() {
    UpdateCheckHooks hooks;
    hooks.openChecking = [](QObject* context) -> QObject* {
        const auto* w = qobject_cast<const QWidget*>(context);
        // Without a widget there is nothing to open over; the check accepts null and runs on
        // without the small dialog.
        if (!w) return nullptr;
        TovraContentBuilder build = [](Route& r) {
            // Only the check flow closes it.
            r.setPopGuard([] { return false; });
            PaperDialogArgs a;
            a.maxWidth = 300;
            a.showClose = false;
            a.padding = QMargins(24, 22, 24, 22);
            return new PaperDialog(new UpdateCheckingDialog, a);
        };
        // The returned route is the handle that the check later passes to closeChecking.
        return pushTovraDialog(w, build, false);
    };
    hooks.closeChecking = [](QObject* dialog) {
        auto* route = qobject_cast<Route*>(dialog);
        // The route may be inactive by now, in which case there is nothing left to remove.
        if (!route || !route->isActive()) return;
        // Lifts the guard that refuses every pop, before the route is taken away.
        route->setPopGuard({});
        if (Navigator* nav = route->navigator()) nav->removeRoute(route);
    };
    hooks.showDialog = [](QObject* context, UpdateInfo info, InstalledVersion installed) -> QCoro::Task<UpdateDialogResult> {
        const auto* w = qobject_cast<const QWidget*>(context);
        auto showing = showUpdateDialog(w, std::move(info), std::move(installed));
        co_return co_await std::move(showing);
    };
    UpdateCheck::setHooks(std::move(hooks));
}
