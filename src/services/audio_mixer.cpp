/*
 * Turns WAV bytes into stereo clips, finds and cuts loops in decoded ones, and mixes playing
 * voices into a float buffer. A voice is added, given a clip and then played; the control calls
 * only set its state, and mix() does the moving, ramping and stopping. One lock covers the voice
 * list and the voices' fields, so a change lands between two buffers. Clips are shared as const,
 * so several voices can play the same one.
 */
#include "services/audio_mixer.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {

// Reads from any byte offset and on any host byte order. The caller must have checked that the
// bytes are there.
quint32 le32(const char* p) { return qFromLittleEndian<quint32>(p); }
quint16 le16(const char* p) { return qFromLittleEndian<quint16>(p); }

}  // namespace

std::shared_ptr<const PcmClip> readPcmWav(const QByteArray& bytes) {
    const char* d = bytes.constData();
    const qsizetype n = bytes.size();
    if (n < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0) return nullptr;
    int channels = 0;
    quint32 rate = 0;
    int bits = 0;
    int format = 0;
    qsizetype at = 12;
    while (at + 8 <= n) {
        const quint32 size = le32(d + at + 4);
        const qsizetype body = at + 8;
        if (std::memcmp(d + at, "fmt ", 4) == 0 && size >= 16 && body + 16 <= n) {
            format = le16(d + body);
            channels = le16(d + body + 2);
            rate = le32(d + body + 4);
            bits = le16(d + body + 14);
        } else if (std::memcmp(d + at, "data", 4) == 0) {
            // The format must already be known: a data chunk that comes before "fmt " finds format
            // still 0 and is refused.
            if (format != 1 || bits != 16 || rate < 8000 || rate > 96000 || (channels != 1 && channels != 2)) return nullptr;
            // A file cut short may declare more data than it holds, so the size is clipped to the
            // bytes present. The division below then drops an incomplete last frame.
            const qsizetype available = std::min<qsizetype>(size, n - body);
            const qsizetype frames = available / (2 * channels);
            const char* p = d + body;
            auto at = [&](qsizetype f, int ch) {
                // Mono ignores ch, so left and right both get the same sample.
                return qFromLittleEndian<qint16>(p + f * 2 * channels + (channels == 2 ? ch * 2 : 0));
            };
            auto clip = std::make_shared<PcmClip>();
            if (rate == quint32(PcmClip::kRate)) {
                clip->samples.resize(size_t(frames) * PcmClip::kChannels);
                for (qsizetype f = 0; f < frames; ++f) {
                    clip->samples[size_t(f) * 2] = at(f, 0);
                    clip->samples[size_t(f) * 2 + 1] = at(f, 1);
                }
                return clip;
            }
            // Short cues made at another rate (the synthesised chimes are 22.05 kHz).
            const qsizetype out = frames * PcmClip::kRate / qsizetype(rate);
            clip->samples.resize(size_t(out) * PcmClip::kChannels);
            for (qsizetype o = 0; o < out; ++o) {
                // Position in the source for this output frame. At 22050 Hz, output frame 3 falls
                // on 1.5, halfway between source frames 1 and 2.
                const double src = double(o) * rate / PcmClip::kRate;
                const qsizetype i = qsizetype(src);
                const double w = src - double(i);
                for (int ch = 0; ch < 2; ++ch) {
                    const double a = at(i, ch);
                    // The last source frame has no successor, so it is held instead of reading
                    // past the data.
                    const double b = i + 1 < frames ? at(i + 1, ch) : a;
                    clip->samples[size_t(o) * 2 + size_t(ch)] = int16_t(std::lround(a + (b - a) * w));
                }
            }
            return clip;
        }
        // RIFF chunks are padded to an even length: a chunk of 5 bytes is followed by one pad
        // byte, so the walk moves on by 6.
        at = body + qsizetype(size) + (size & 1);
    }
    return nullptr;
}

void trimDecoderTail(PcmClip& clip) {
    const qint64 step = PcmClip::kRate / 100;
    const qint64 over = clip.frames() % step;
    // A step is 441 frames. 44102 frames leave 2 over and are cut to 44100, while a remainder of 3
    // or more is taken as real length and kept.
    if (clip.frames() > step && over > 0 && over <= 2) clip.samples.resize(size_t(clip.frames() - over) * PcmClip::kChannels);
}

std::optional<LoopPoints> readLoopPoints(const QByteArray& bytes) {
    if (!bytes.startsWith("OggS")) return std::nullopt;
    // The comment header sits in the stream's first pages; it is small enough
    // to lie whole inside one page.
    const QByteArray head = bytes.left(64 * 1024);
    // Byte 3 followed by "vorbis" opens the comment header. After it come the vendor text and the
    // comments, each with a 32-bit length in front.
    const qsizetype at = head.indexOf(QByteArray("\x03vorbis", 7));
    if (at < 0) return std::nullopt;
    const char* d = head.constData();
    qsizetype p = at + 7;
    auto fits = [&](qint64 len) { return len >= 0 && p + len <= head.size(); };
    if (!fits(4)) return std::nullopt;
    const quint32 vendor = le32(d + p);
    p += 4;
    if (!fits(vendor)) return std::nullopt;
    p += vendor;
    if (!fits(4)) return std::nullopt;
    const quint32 count = le32(d + p);
    p += 4;
    std::optional<qint64> start, length;
    // The count comes from the file, so running out of bytes also ends the loop.
    for (quint32 i = 0; i < count && fits(4); ++i) {
        const quint32 len = le32(d + p);
        p += 4;
        if (!fits(len)) break;
        const QByteArray comment(d + p, len);
        p += len;
        const qsizetype eq = comment.indexOf('=');
        if (eq <= 0) continue;
        // Comment names are matched in any letter case. If a name occurs twice, the later valid
        // value wins.
        const QByteArray key = comment.left(eq).toUpper();
        bool ok = false;
        const qint64 value = comment.mid(eq + 1).toLongLong(&ok);
        if (!ok || value < 0) continue;
        if (key == "LOOPSTART") start = value;
        else if (key == "LOOPLENGTH") length = value;
    }
    // A start of 0 is valid, but a loop needs both values and a length above zero.
    if (!start || !length || *length <= 0) return std::nullopt;
    return LoopPoints{*start, *length};
}

bool cutToLoop(PcmClip& clip, LoopPoints loop) {
    if (loop.start < 0 || loop.length <= 0 || loop.start + loop.length > clip.frames()) return false;
    const auto from = clip.samples.begin() + loop.start * PcmClip::kChannels;
    clip.samples = std::vector<int16_t>(from, from + loop.length * PcmClip::kChannels);
    return true;
}

AudioMixer::VoiceRef AudioMixer::addVoice() {
    auto v = std::make_shared<Voice>();
    std::lock_guard g(m_lock);
    m_voices.push_back(v);
    return v;
}

void AudioMixer::removeVoice(const VoiceRef& voice) {
    std::lock_guard g(m_lock);
    // Only the mixer's reference goes. A handle still held elsewhere stays valid but is no longer
    // heard.
    std::erase(m_voices, voice);
}

// Rewinds and silences the voice but keeps its volume and looping flag. play() has to be called
// again to hear the new clip.
void AudioMixer::setClip(const VoiceRef& v, std::shared_ptr<const PcmClip> clip) {
    std::lock_guard g(m_lock);
    v->clip = std::move(clip);
    v->position = 0;
    v->playing = false;
    v->pausing = false;
    v->gain = 0.0f;
}

void AudioMixer::setVolume(const VoiceRef& v, float volume) {
    std::lock_guard g(m_lock);
    // Sets only the goal; mix() moves the actual gain there step by step.
    v->volume = std::clamp(volume, 0.0f, 1.0f);
}

void AudioMixer::setLooping(const VoiceRef& v, bool looping) {
    std::lock_guard g(m_lock);
    v->looping = looping;
}

void AudioMixer::play(const VoiceRef& v) {
    std::lock_guard g(m_lock);
    if (!v->clip || v->clip->frames() == 0) return;
    // A clip that ran out is left at its end, so playing it again starts from the beginning.
    if (!v->looping && v->position >= v->clip->frames()) v->position = 0;
    // A voice resumed while still ramping down keeps its present gain and climbs from there, which
    // avoids a jump.
    if (!v->playing) v->gain = 0.0f;
    v->playing = true;
    v->pausing = false;
}

void AudioMixer::pause(const VoiceRef& v) {
    std::lock_guard g(m_lock);
    // The voice still counts as playing until mix() has brought its gain to zero, so a pause
    // completes only while mix() is being called.
    if (v->playing) v->pausing = true;
}

// Takes effect at once, without the ramp that pause() uses.
void AudioMixer::stop(const VoiceRef& v) {
    std::lock_guard g(m_lock);
    v->playing = false;
    v->pausing = false;
    v->gain = 0.0f;
    v->position = 0;
}

AudioMixer::Progress AudioMixer::progress(const VoiceRef& v) const {
    std::lock_guard g(m_lock);
    // Multiplying first keeps the fraction: 22050 frames give 500 ms, where dividing first would
    // give 0.
    return {v->position * 1000 / PcmClip::kRate, v->playing};
}

int AudioMixer::activeVoices() const {
    std::lock_guard g(m_lock);
    return int(std::count_if(m_voices.begin(), m_voices.end(), [](const VoiceRef& v) { return v->playing; }));
}

int AudioMixer::voiceCount() const {
    std::lock_guard g(m_lock);
    return int(m_voices.size());
}

void AudioMixer::mix(float* out, int frames) {
    std::fill(out, out + size_t(frames) * 2, 0.0f);
    constexpr float kScale = 1.0f / 32768.0f;
    // Gain change per frame. The ramp is 0.012 * 44100 = 529.2 frames, so a step is about 0.0019
    // and going from half to full volume takes about 265 frames.
    const float step = float(1.0 / (kRampSeconds * PcmClip::kRate));
    std::lock_guard g(m_lock);
    for (const VoiceRef& v : m_voices) {
        if (!v->playing || !v->clip) continue;
        const int16_t* s = v->clip->samples.data();
        const qint64 length = v->clip->frames();
        if (length == 0) continue;
        qint64 pos = v->position;
        float gain = v->gain;
        const float target = v->pausing ? 0.0f : v->volume;
        int f = 0;
        // Each pass mixes one unbroken stretch of the clip. A looping clip of 100 frames at
        // position 90 fills a 256-frame buffer in runs of 10, 100, 100 and 46.
        while (f < frames) {
            // Checked before a run, so a clip ending exactly with the buffer wraps or stops on the
            // next call.
            if (pos >= length) {
                if (!v->looping) {
                    v->playing = false;
                    break;
                }
                pos = 0;
            }
            // Run up to the clip's end or the buffer's end, whichever is first.
            const int run = int(std::min<qint64>(frames - f, length - pos));
            const int16_t* src = s + pos * 2;
            float* dst = out + size_t(f) * 2;
            // Exact comparison works because the ramp below clamps onto the target. At zero gain
            // nothing is added, but the voice still advances.
            if (gain == target) {
                const float k = gain * kScale;
                if (k != 0.0f) {
                    for (int i = 0; i < run * 2; ++i) dst[i] += float(src[i]) * k;
                }
            } else {
                for (int i = 0; i < run; ++i) {
                    if (gain < target) gain = std::min(target, gain + step);
                    else if (gain > target) gain = std::max(target, gain - step);
                    const float k = gain * kScale;
                    dst[i * 2] += float(src[i * 2]) * k;
                    dst[i * 2 + 1] += float(src[i * 2 + 1]) * k;
                }
            }
            pos += run;
            f += run;
        }
        v->position = pos;
        v->gain = gain;
        // The position has moved to the end of this buffer, including any silent part after the
        // ramp, and a later play() goes on from there.
        if (v->pausing && gain == 0.0f) {
            v->playing = false;
            v->pausing = false;
        }
    }
}
