#pragma once
// The web engine (Chromium, with Qt Quick under it) is a module of its own,
// libtovra_web, loaded on the first web view or web page: linking it into
// the app would cost every start its loading and memory. Programs that link
// the module (tests, tools) have it registered before main.
#include <QString>

namespace WebEngineModule {
// Loads the module once. False when it cannot load; loadError() says why,
// and the caller shows that instead of the page.
bool ensureLoaded();
QString loadError();
// What a page shows when the engine could not start, with the reason.
QString failureText();
// Chromium will not start as root with its sandbox on, and it ends the whole
// process when asked to. As root (and unless the sandbox switch is already
// set) the engine starts without it; said once in the log. True when this
// call turned the sandbox off. Called before the engine's first object.
bool sandboxOffForRoot(bool root);
// The OpenGL context the engine's pages share with the windows, made once
// (ensureLoaded makes it first; a program that links the engine has it from
// its application object).
void ensureShareContext();
// Called by the module when it has registered its pages.
void markRegistered();
}  // namespace WebEngineModule
