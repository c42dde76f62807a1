#pragma once
// Fixture for tests that touch app-wide state: a fresh preferences file in a
// temporary folder, a pinned clock and the test flag on.

#include <QDateTime>
#include <QTemporaryDir>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

namespace tovra::test {

// 2026-12-15 10:00 local time unless a test pins another moment.
QDateTime defaultNow();

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString prefsPath() const { return m_dir.path() + QStringLiteral("/tovra.db"); }
    QString tempPath(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    QTemporaryDir m_dir;
};

// Saves a rendering of the widget under <build>/test-shots/<name>.png and
// returns the path, so a failing view test leaves something to look at.
QString saveShot(QWidget* w, const QString& name);
// Runs the event loop until no request is on its way and every store's
// writes have ended: what earlier steps started is over before a test counts
// what its next step does, however slow the machine. False at the limit.
bool waitUntilQuiet(int timeoutMs = 30000);
// Finds a child label by its text (nullptr when none).
QLabel* findLabel(QWidget* root, const QString& text);

}  // namespace tovra::test
