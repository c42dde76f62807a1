#pragma once
// The mixing core of the Qt audio layer: decoded clips (16-bit stereo at
// 44.1 kHz) played by voices into one float stereo stream. Looping voices
// wrap sample-exactly, so a clip made as a loop plays without a seam; volume
// changes and pauses ramp over a few milliseconds so they never click.
// mix() may be called from the output's thread; voices are changed under
// a lock.

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct PcmClip {
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;
    // Interleaved left/right.
    std::vector<int16_t> samples;
    qint64 frames() const { return qint64(samples.size()) / kChannels; }
    qint64 durationMs() const { return frames() * 1000 / kRate; }
};

// Reads a RIFF/WAVE file of 16-bit PCM, mono or stereo; other rates than
// 44.1 kHz (8 to 96 kHz) are resampled linearly. nullptr for anything else
// (those go through the platform decoder).
std::shared_ptr<const PcmClip> readPcmWav(const QByteArray& bytes);

// Lossy decoders here may hand back a frame or two past the end of what was
// encoded; in a file without loop points that is otherwise a whole multiple
// of 10 ms long, such a tail is cut.
void trimDecoderTail(PcmClip& clip);

// The loop inside an encoded file, from the LOOPSTART and LOOPLENGTH
// comments (in frames) of an Ogg Vorbis stream. A lossy encoder smears the
// first and last moments of what it is given, so our loops are encoded with
// some of their own end before them and some of their start after them, and
// these comments say where the loop itself lies.
struct LoopPoints {
    qint64 start = 0;
    qint64 length = 0;
};
std::optional<LoopPoints> readLoopPoints(const QByteArray& bytes);
// Keeps only the loop; false (clip unchanged) when it does not fit the clip.
bool cutToLoop(PcmClip& clip, LoopPoints loop);

class AudioMixer {
public:
    // Gain ramps take this long from silence to full volume.
    static constexpr double kRampSeconds = 0.012;

    struct Voice {
        std::shared_ptr<const PcmClip> clip;
        qint64 position = 0;
        float volume = 1.0f;  // wanted gain
        float gain = 0.0f;    // gain now, moving towards volume (or 0 while pausing)
        bool looping = false;
        bool playing = false;  // advancing
        bool pausing = false;  // ramping down, then stops advancing
    };
    using VoiceRef = std::shared_ptr<Voice>;

    VoiceRef addVoice();
    void removeVoice(const VoiceRef& voice);

    void setClip(const VoiceRef& v, std::shared_ptr<const PcmClip> clip);
    void setVolume(const VoiceRef& v, float volume);
    void setLooping(const VoiceRef& v, bool looping);
    void play(const VoiceRef& v);
    void pause(const VoiceRef& v);
    void stop(const VoiceRef& v);

    // Where a voice is (in milliseconds) and whether it still advances.
    struct Progress {
        qint64 positionMs = 0;
        bool playing = false;
    };
    Progress progress(const VoiceRef& v) const;
    // Voices that are playing or ramping down.
    int activeVoices() const;
    int voiceCount() const;

    // Adds every active voice into `out` (interleaved stereo, `frames` frames),
    // which is cleared first.
    void mix(float* out, int frames);

private:
    mutable std::mutex m_lock;
    std::vector<VoiceRef> m_voices;
};
