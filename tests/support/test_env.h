#pragma once
// Small helpers shared by every test program.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <functional>

namespace tovra::test {

void setHome(const QString& path);
// Temporary folder that lives for the whole test program.
QString home();

// Runs the event loop until pred() holds or the time is up; returns pred().
// The limit only ends a wait that would never end, so it is generous: a
// loaded machine may take seconds to deliver a local reply.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 30000);
// Runs the event loop for a while.
void spin(int ms);

}  // namespace tovra::test
