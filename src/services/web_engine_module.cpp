#include "services/web_engine_module.h"

#include <QCoreApplication>
#include <QLibrary>

namespace {
bool& webModuleRegistered() {
    static bool done = false;
    return done;
}
}  // namespace

void WebEngineModule::markRegistered() { webModuleRegistered() = true; }

void WebEngineModule::ensureLoaded() {
    if (webModuleRegistered()) return;
    // Beside the program, as built and as installed.
    static QLibrary lib;
    lib.setFileName(QCoreApplication::applicationDirPath() + QStringLiteral("/libtovra_web.so"));
    // Every symbol bound now: a module that does not fit this program fails here, not mid-page.
    lib.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!lib.load() || !webModuleRegistered())
        qFatal("the web engine module could not be loaded: %s", qPrintable(lib.errorString()));
}
