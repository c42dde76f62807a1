/*
 * Picks and owns the one audio layer in use, and supplies the text for sources and errors. The
 * layer is made on first request unless one was put in before.
 */
#include "services/audio.h"

#include "services/platform_native.h"
#include "services/qt_audio.h"
#include "services/recording_audio.h"

// m_what is built from m_message because the parameter has already been moved from. Storing the
// bytes keeps the pointer from what() valid for the exception's lifetime.
AudioException::AudioException(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}

QString AudioSource::describe() const {
    switch (kind) {
        case Kind::File: return QStringLiteral("file:") + location;
        case Kind::Asset: return QStringLiteral("asset:") + location;
        case Kind::Url: return QStringLiteral("url:") + location;
        // Gives only the size, so the sound data stays out of the text.
        case Kind::Memory: return QStringLiteral("memory:%1 bytes").arg(bytes.size());
    }
    return {};
}

namespace {
std::unique_ptr<AudioLayer>& current() {
    static std::unique_ptr<AudioLayer> layer;
    return layer;
}
}  // namespace

AudioLayer& AudioLayer::instance() {
    auto& layer = current();
    if (!layer) {
        if (Platform::isTest()) layer = std::make_unique<RecordingAudioLayer>();
        else layer = std::make_unique<QtAudioLayer>();
    }
    return *layer;
}

// Destroys the previous layer, so references from instance() must not be kept across this call.
// Passing null makes the next instance() build the default again.
void AudioLayer::setInstance(std::unique_ptr<AudioLayer> layer) { current() = std::move(layer); }
