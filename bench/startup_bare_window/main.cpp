// The yardstick of the start-up benchmark: a bare Qt Widgets window of the
// app's size, built with the same flags, that quits after its first frame.
#include <QApplication>
#include <QWidget>

#include "app/first_frame_probe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    new FirstFrameProbe(&window);
    window.resize(1200, 720);
    window.show();
    return app.exec();
}
