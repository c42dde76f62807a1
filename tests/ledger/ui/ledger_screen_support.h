/*
 * Gives each test a navigator to open screens on and a clock that it moves by hand. SetUp loads
 * the store before a screen is built, settle steps the animations, and TearDown puts back the
 * global state that tests share: root, motion, theme and store.
 */
#pragma once
// Set-up of the ledger screen tests: a fresh, loaded ledger store and a
// shown root navigator with one plain page, so dialogs and sheets can open.

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <optional>

#include "ledger/ledger_store.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/wait_task.h"
#include "widgets/app_toast.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"

namespace ledger_screens {

// A QCoro coroutine starts at once and keeps running when its returned task is dropped, so callers
// may ignore it. out has to live until the awaited task ends.
template <typename T>
QCoro::Task<> awaitInto(QCoro::Task<T> task, std::optional<T>* out) {
    *out = co_await std::move(task);
}

class ScreenFixture : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        LedgerStore::instance().resetForTests();
        tovra::test::waitTask(LedgerStore::instance().ensureInit());
        nav = new Navigator;
        nav->resize(390, 800);
        Route::Options o;
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [](Route&) { return new QLabel(QStringLiteral("底页")); }));
        nav->show();
        QApplication::setActiveWindow(nav);
        Navigator::setRoot(nav);
        QApplication::processEvents();
    }
    void TearDown() override {
        // The root is cleared before the navigator is deleted, so it is not left pointing at a
        // dead object.
        Navigator::setRoot(nullptr);
        delete nav;
        Motion::setReduced(false);
        TovraContext::applyAppTheme(false);
        LedgerStore::instance().resetForTests();
        AppFixture::TearDown();
    }
    void settle(int ms = 600) { clock.advanceInFrames(ms); }
    template <typename T>
    T* top() const {
        // findChild searches below the route's widget, so a T that is itself the route's widget is
        // not found.
        Route* r = nav->top();
        return r && r->widget() ? r->widget()->findChild<T*>() : nullptr;
    }
    static QString toast() {
        QWidget* t = AppToast::current();
        auto* bubble = qobject_cast<ToastBubble*>(t);
        return bubble ? bubble->message() : QString();
    }
    // A failed ASSERT returns from tap only; the calling test carries on.
    static void tap(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

    tovra::test::SteppingAnimationDriver clock;
    Navigator* nav = nullptr;
};

}  // namespace ledger_screens
