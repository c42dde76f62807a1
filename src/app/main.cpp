// Entry point: prepares the toolkit, the window and the image cache, mounts
// the root view and starts the background warm-ups.
#include <QApplication>
#include <QPixmapCache>

#include "app/clean_quit.h"
#include "app/friendly_error.h"
#include "app/startup_probe.h"
#include "app/startup.h"
#include "app/tovra_app.h"
#include "widgets/brand_logo.h"
#include "assistant/ui/zuzu_chat_sheet.h"
#include "cards/ui/card_draw_dialog.h"
#include "community/ui/composer_sheet.h"
#include "cook/ui/diary_dialog.h"
#include "checkin/daily_wiring.h"
#include "fortune/ui/sign_dialog.h"
#include "ledger/ledger_intake.h"
#include "todo/ui/todo_mood_sheets.h"
#include "utilities/ui/weather_dialog.h"
#include "lantern/ui/lantern_dialog.h"
#include "update/ui/update_dialog.h"
#include "utilities/ui/in_app_web_page.h"
#include "theme/ambient_palette.h"
#include "theme/fonts.h"
#include "theme/ui/tovra_context.h"
#include "services/refresh_rate.h"
#include "services/ui/media_file_dialog.h"
#include "services/ui/share_file_dialog.h"
#include "toolkit/clock.h"
#include "toolkit/image_cache.h"
#include "toolkit/process_end.h"
#include "toolkit/ui/navigator.h"
#include "velmor/quelt_controller.h"
#include "velmor/ui/pomodoro_card.h"
#include "velmor/ui/sound_file_dialog.h"
#include "shell/desktop_shell.h"
#include "home_background/ui/home_background.h"

namespace {
// The whole run; the application object and the window are gone when it returns.
int run(int argc, char** argv) {
    StartupProbe::mark("main");
    // 0. Local times convert without the zone file being looked at each time.
    Clock::keepStartZone();
    // 1. The toolkit. The web engine module loads later, as a plugin, and
    // sets up the OpenGL context its pages share with the windows then
    // (WebEngineModule::ensureShareContext): asked for here, it would cost
    // every start under X the set-up of OpenGL.
    QApplication app(argc, argv);
    // The marks of the splash and the sign-in page decode while the rest starts.
    prefetchTovraLogo(kSplashLogoWidth);
    prefetchTovraLogo(kLoginLogoWidth);
    QCoreApplication::setOrganizationName(QStringLiteral("Vorel"));
    QCoreApplication::setApplicationName(QStringLiteral("Tovra"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TOVRA_VERSION));
    installLocale(app);
    installTovraFonts();
    TovraApp::setThemeApplier([](bool dark) { TovraContext::applyAppTheme(dark); });
    TovraApp::setPaletteRevisionSource([] { return AmbientPalette::revision().value(); });

    // 2. Highest refresh rate for the whole run.
    RefreshRate::acquire();

    // 4. Decoded images: both bounds, count and bytes.
    ImageCache::instance().setLimits(kImageCacheCount, kImageCacheBytes);
    QPixmapCache::setCacheLimit(int(kImageCacheBytes / 1024));

    // Pictures and sounds are picked in the system's file dialog.
    MediaService::setDefaultPicker(makeFileDialogPicker);
    QueltController::setDefaultFilePicker(makeSoundFileDialog);
    // Shared pictures are saved through the system's save dialog.
    ShareSheet::setDefault(makeFileDialogShareSheet);

    // 5. A page that fails to build shows the friendly error view.
    Navigator::setDefaultErrorViewBuilder([](const QString& details) { return new FriendlyError(details); });

    // Page backgrounds draw the home background's picture.
    TovraAmbientBackground::installPageSource();

    // The calendar and the check-in meet the assistant and their activity sources.
    installDailyServices();
    installWeatherDialog();
    installLanternSheet();
    installUpdateDialogs();
    installInAppWebPage();
    installZuzuChat();
    installSignDialog();
    installCardDrawPrompt();
    installCommunitySheets();
    installTodoMoodSheets();
    installCookDiaryAndTimer();
    PomodoroOverlay::install();

    // 3 and 6. The window is prepared before anything is drawn, then the root view.
    // The root view's first route is the boot gate, which starts the app state.
    TovraApp root;
    probeFirstFrame(root);
    if (TovraDesktopShell::enabled()) {
        TovraDesktopShell::init(root);
        TovraDesktopShell::wrap(root);
    } else {
        prepareDesktopWindow(root);
    }

    // 7. Warm-ups, never awaited.
    startWarmUps(root);
    // 8. The ledger's share intake, last (phones only; nothing on the desktop).
    LedgerIntake::instance().attach();
    // SIGTERM, SIGINT and the session's quit end the loop like a normal quit.
    CleanQuit::install(app);
    const int result = app.exec();
    // What is still in flight ends in there, before the last writes are
    // awaited, not inside the application's destructor.
    return CleanQuit::finish(result);
}
}  // namespace

int main(int argc, char** argv) { endProcess(run(argc, argv)); }
