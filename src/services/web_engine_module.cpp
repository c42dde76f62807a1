#include "services/web_engine_module.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QSurfaceFormat>

// Qt's own setter of the context every later OpenGL context shares with
// (exported by Qt GUI; QOpenGLContext::globalShareContext() reads it).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {
bool& webModuleRegistered() {
    static bool done = false;
    return done;
}
}  // namespace

void WebEngineModule::markRegistered() { webModuleRegistered() = true; }

namespace {
QOpenGLContext*& webShareContext() {
    static QOpenGLContext* c = nullptr;
    return c;
}
void webShareContextRelease() {
    qt_gl_set_global_share_context(nullptr);
    delete webShareContext();
    webShareContext() = nullptr;
}
}  // namespace

void WebEngineModule::ensureShareContext() {
    // What a program linking the engine gets before its application object
    // (Qt::AA_ShareOpenGLContexts): a context that the engine's GPU thread
    // and the windows' compositor share. Made here, before the first web
    // view, because under X its set-up costs every start hundreds of ms.
    // A window's compositor is made when the window first holds a view that
    // needs it, so windows shown before now share it too.
    if (QOpenGLContext::globalShareContext() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    webShareContext() = context;
    qt_gl_set_global_share_context(context);
    qAddPostRoutine(webShareContextRelease);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void WebEngineModule::ensureLoaded() {
    if (webModuleRegistered()) return;
    ensureShareContext();
    // Beside the program, as built and as installed.
    static QLibrary lib;
    lib.setFileName(QCoreApplication::applicationDirPath() + QStringLiteral("/libtovra_web.so"));
    // Every symbol bound now: a module that does not fit this program fails here, not mid-page.
    lib.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!lib.load() || !webModuleRegistered())
        qFatal("the web engine module could not be loaded: %s", qPrintable(lib.errorString()));
}
