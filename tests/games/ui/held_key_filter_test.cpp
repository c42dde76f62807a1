// Keys on their way into a web game: what the document's widget receives
// when X11 auto-repeats a held key (release and press pairs), when the key
// is really let go, and when Esc is pressed.
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "games/ui/held_key_filter.h"
#include "support/test_env.h"

using namespace Qt::StringLiterals;
using tovra::test::waitUntil;

namespace {

class KeyLog : public QWidget {
public:
    using QWidget::QWidget;
    QStringList log;

protected:
    void keyPressEvent(QKeyEvent* e) override { log << u"down:"_s + QString::number(e->key(), 16); }
    void keyReleaseEvent(QKeyEvent* e) override { log << u"up:"_s + QString::number(e->key(), 16); }
};

class EscPage : public QWidget {
public:
    int escapes = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) ++escapes;
    }
};

void send(QWidget* w, QEvent::Type t, int key, bool repeat = false) {
    QKeyEvent e(t, key, Qt::NoModifier, key == Qt::Key_Space ? u" "_s : QString(), repeat);
    QApplication::sendEvent(w, &e);
}

}  // namespace

TEST(HeldKeyFilter, AutoRepeatPairsKeepTheKeyHeldUntilItIsLetGo) {
    EscPage page;
    auto* view = new QWidget(&page);
    auto* doc = new KeyLog(view);
    new HeldKeyFilter(doc, view);
    const QString space = QString::number(Qt::Key_Space, 16), up = QString::number(Qt::Key_Up, 16);

    send(doc, QEvent::KeyPress, Qt::Key_Space);
    for (int i = 0; i < 20; ++i) {  // one auto-repeat pair after the other, as X sends them
        send(doc, QEvent::KeyRelease, Qt::Key_Space, true);
        send(doc, QEvent::KeyPress, Qt::Key_Space, true);
    }
    EXPECT_EQ(doc->log, QStringList{u"down:"_s + space}) << "the key was never let go";

    // Let go: the release follows once no press came for it.
    send(doc, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(doc->log.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return doc->log.size() == 2; }, 5000));
    EXPECT_EQ(doc->log.last(), u"up:"_s + space);

    // Another key pressed right after a release: the release goes first.
    send(doc, QEvent::KeyPress, Qt::Key_Space);
    send(doc, QEvent::KeyRelease, Qt::Key_Space);
    send(doc, QEvent::KeyPress, Qt::Key_Up);
    EXPECT_EQ(doc->log.mid(2), (QStringList{u"down:"_s + space, u"up:"_s + space, u"down:"_s + up}));

    // Esc goes to the page, never to the document.
    doc->log.clear();
    send(doc, QEvent::KeyPress, Qt::Key_Escape);
    send(doc, QEvent::KeyRelease, Qt::Key_Escape);
    EXPECT_EQ(page.escapes, 1);
    EXPECT_TRUE(doc->log.isEmpty()) << doc->log.join(u' ').toStdString();
}
