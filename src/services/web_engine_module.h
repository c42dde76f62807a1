#pragma once
// The web engine (Chromium, with Qt Quick under it) is a module of its own,
// libtovra_web, loaded on the first web view or web page: linking it into
// the app would cost every start its loading and memory. Programs that link
// the module (tests, tools) have it registered before main.
namespace WebEngineModule {
// Loads the module once; a module that cannot load ends the program with
// the reason (the app cannot show the page it was asked for).
void ensureLoaded();
// The OpenGL context the engine's pages share with the windows, made once
// (ensureLoaded makes it first; a program that links the engine has it from
// its application object).
void ensureShareContext();
// Called by the module when it has registered its pages.
void markRegistered();
}  // namespace WebEngineModule
