#include "services/web_engine_module.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <unistd.h>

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

bool WebEngineModule::sandboxOffForRoot(bool root) {
    if (!root || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) return false;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qInfo("web engine: the process runs as root, so the engine starts without its sandbox");
    return true;
}

namespace {
QString& webModuleError() {
    static QString e;
    return e;
}
}  // namespace

QString WebEngineModule::loadError() { return webModuleError(); }

QString WebEngineModule::failureText() {
    const QString why = webModuleError();
    return why.isEmpty() ? QStringLiteral("网页引擎没能启动") : QStringLiteral("网页引擎没能启动：") + why;
}

bool WebEngineModule::ensureLoaded() {
    sandboxOffForRoot(::geteuid() == 0);
    if (webModuleRegistered()) return true;
    ensureShareContext();
    // Beside the program, as built and as installed.
    static QLibrary lib;
    lib.setFileName(QCoreApplication::applicationDirPath() + QStringLiteral("/libtovra_web.so"));
    // Every symbol bound now: a module that does not fit this program fails here, not mid-page.
    lib.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (lib.load() && webModuleRegistered()) {
        webModuleError().clear();
        return true;
    }
    webModuleError() = lib.isLoaded() ? QStringLiteral("the module registered no pages") : lib.errorString();
    qWarning("the web engine module could not be loaded: %s", qPrintable(webModuleError()));
    return false;
}
