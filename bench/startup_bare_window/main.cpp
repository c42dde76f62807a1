// The yardstick of the start-up benchmark: a bare Qt Widgets window of the
// app's size, built with the same flags; its first frame is also its first
// usable view.
#include <QApplication>
#include <QWidget>

#include "app/startup_probe.h"

int main(int argc, char** argv) {
    StartupProbe::mark("main");
    QApplication app(argc, argv);
    QWidget window;
    // The last probe installed hears the paint first.
    StartupProbe::afterNextPaint(&window, "usable bare");
    StartupProbe::afterNextPaint(&window, "first-frame");
    window.resize(1200, 720);
    window.show();
    return app.exec();
}
