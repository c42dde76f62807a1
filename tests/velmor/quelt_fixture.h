#pragma once
// A fresh mixer over the recording audio layer, with its preferences in a
// temporary file and the clock pinned.

#include <QSignalSpy>

#include "services/object_storage.h"
#include "services/recording_audio.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/wait_task.h"
#include "velmor/quelt_controller.h"

namespace tovra::test {

inline QVariantMap track(const QString& id, int volume) {
    return {{QStringLiteral("id"), id}, {QStringLiteral("volume"), volume}};
}

inline QString urlOf(const QString& id) {
    return QStringLiteral("url:http://storage.test/ambient%20noise/") + id + QStringLiteral(".wav");
}
inline QString assetOf(const QString& id) { return QStringLiteral("asset:velmor/audio/") + id + QStringLiteral(".wav"); }

class QueltFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        auto layer = std::make_unique<RecordingAudioLayer>();
        audio = layer.get();
        AudioLayer::setInstance(std::move(layer));
        ObjectStorage::setBase(QStringLiteral("http://storage.test"));
        QueltController::resetForTests();
    }
    void TearDown() override {
        QueltController::resetForTests();
        QueltController::setFilePicker(nullptr);
        AudioLayer::setInstance(nullptr);
        ObjectStorage::setBase(QString());
        AppFixture::TearDown();
    }
    // Drops the controller, as a restart would, and makes a new one from the stored state.
    QueltController& restart() {
        QueltController::resetForTests();
        return QueltController::instance();
    }
    QueltController& q() { return QueltController::instance(); }
    bool send(const QString& command, const QVariantMap& args = {}) { return waitTask(q().send(command, args)); }
    QString message() { return q().message().value_or(QString()); }
    std::shared_ptr<RecordingAudioPlayer> playerOf(const QString& source) { return audio->find(source); }

    RecordingAudioLayer* audio = nullptr;
};

}  // namespace tovra::test
