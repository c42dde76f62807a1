#pragma once
// Shared set-up of the home background tests: a temporary cache and support
// folder, fresh preferences, a pinned clock, and both background states
// reset as in a fresh process.

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "cards/card_catalog.h"
#include "home_background/ambient_background_state.h"
#include "home_background/blend_image_state.h"
#include "services/background_cache.h"
#include "services/cache_files.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/wait_task.h"
#include "theme/ambient_palette.h"
#include "toolkit/image_cache.h"

namespace tovra::test {

inline QByteArray encodeImage(const QImage& img, const char* format, int quality = 90) {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format, quality);
    return out;
}

// A picture with a grey top and a coloured bottom band.
inline QImage bandedPicture(int w, int h, QRgb bottom) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(128, 128, 128));
    QPainter p(&img);
    p.fillRect(0, int(h * 0.8), w, h - int(h * 0.8), QColor::fromRgb(bottom));
    return img;
}

class HomeBgFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        CacheFiles::setRootsForTests(m_dir.path() + QStringLiteral("/cache"), m_dir.path() + QStringLiteral("/support"));
        freshProcess();
    }
    void TearDown() override {
        spin(30);  // writes that were not awaited
        freshProcess();
        CacheFiles::setRootsForTests({}, {});
        AppFixture::TearDown();
    }
    // Forgets everything held in memory; the files stay.
    void freshProcess() {
        BackgroundCache::resetForTests();
        BlendImageState::resetForTests();
        AmbientBackgroundState::resetForTests();
        CardCatalog::resetForTests();
        ImageCache::instance().clearLiveImages();
        ImageCache::instance().clear();
    }
    QStringList cacheFiles() const {
        return QDir(m_dir.path() + QStringLiteral("/cache/bg-cache")).entryList(QDir::Files, QDir::Name);
    }
    // Waits until the not-awaited writes of a key's files are on disk.
    bool waitForFiles(const QString& key, const QStringList& suffixes) {
        return waitUntil([&] {
            const QStringList files = cacheFiles();
            for (const QString& s : suffixes)
                if (!files.contains(CacheFiles::sha1Name(key) + s)) return false;
            return true;
        });
    }
};

}  // namespace tovra::test
