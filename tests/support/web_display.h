#pragma once
// Page tests that need WebGL run under a virtual display with software GL
// (scripts/with-display.sh sets TOVRA_WEB_DISPLAY=1 when it started one).
// Without it they skip and say why.
#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace tovra::test {

inline bool webDisplayAvailable() { return qgetenv("TOVRA_WEB_DISPLAY") == "1"; }

}  // namespace tovra::test

#define TOVRA_REQUIRE_WEB_DISPLAY()                                                                      \
    do {                                                                                                 \
        if (!tovra::test::webDisplayAvailable())                                                         \
            GTEST_SKIP() << "no virtual display: install xvfb, xauth and libgl1-mesa-dri "                 \
                            "(scripts/install-deps.sh) to run the WebGL page tests";                      \
    } while (0)
