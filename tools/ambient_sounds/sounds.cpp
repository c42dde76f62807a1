// One recipe per catalogue sound. Each returns exactly one loop.
#include "sounds.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

using namespace synth;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Seconds to a sample position, cut down to a whole sample: at 44.1 kHz, 0.022 s is 970.
long sec(double s) { return long(s * kRate); }

// Drops: short band-limited bursts scattered over the loop.
void drops(Buf& x, Rng& rng, int count, double lo, double hi, double decay, double gainLo, double gainHi) {
    for (int i = 0; i < count; ++i) {
        // Each drop gets its own decay and a burst six times as long, which leaves it time to fade
        // before it is cut off. With rain's 0.0015 s this means decays of 0.9 to 2.4 ms.
        const double d = decay * rng.range(0.6, 1.6);
        addEvent(x, long(rng.uniform() * x.size()), burst(rng, d * 6, d, lo, hi), rng.range(gainLo, gainHi));
    }
}

// Low-passed brown noise under an envelope. The caller's length sets the decay as well, so a
// longer roll also dies away more slowly.
Buf thunder(Rng& rng, double seconds) {
    Buf t = brown(int(seconds * kRate), rng);
    lowpass(t, 180);
    const int n = int(t.size());
    for (int i = 0; i < n; ++i) {
        const double s = double(i) / kRate;
        // A 0.6 s linear rise times a decay of 0.3 of the length. Whatever the length, the decay
        // factor ends at exp(-1 / 0.3), about 0.036, so the cut at the end is faint.
        const double env = std::min(1.0, s / 0.6) * std::exp(-s / (seconds * 0.3));
        // A slow flutter between 0.4 and 1.0, a little over once a second, makes the roll uneven.
        t[size_t(i)] *= float(env * (0.7 + 0.3 * std::sin(s * 7.0)));
    }
    return t;
}

// A bird phrase: a few notes, each a glide with a little vibrato.
Buf chirp(Rng& rng, double base) {
    // Truncated to a whole number: a draw of 4.7 gives four notes.
    const int notes = int(rng.range(2, 6));
    const double gap = rng.range(0.04, 0.12);
    // A note and its gap take at most 0.16 + 0.12 = 0.28 s. Five notes therefore end by 1.28 s,
    // inside the 1.45 s reserved for them.
    Buf out(size_t(sec(notes * 0.25 + 0.2)), 0.0f);
    long at = 0;
    for (int k = 0; k < notes; ++k) {
        const double len = rng.range(0.05, 0.16);
        const double f = base * rng.range(0.85, 1.25);
        const double glide = rng.range(-12000, 9000);
        const int n = int(len * kRate);
        double phase = 0;
        for (int i = 0; i < n; ++i) {
            const double t = double(i) / kRate;
            // The floor matters for long falling notes: from 2380 Hz, a glide of -12000 Hz/s would
            // reach 460 Hz after 0.16 s, so the pitch is held at 900.
            const double freq = std::max(900.0, f + glide * t + 180 * std::sin(2 * kPi * 38 * t));
            // The phase is summed step by step because the frequency changes all the time;
            // computing it as frequency * t would bend the glide.
            phase += 2 * kPi * freq / kRate;
            const double env = std::sin(kPi * t / len);
            const size_t p = size_t(at + i);
            // The squared sine envelope is zero at both ends of the note, so notes start and stop
            // without a click.
            if (p < out.size()) out[p] += float((std::sin(phase) + 0.18 * std::sin(2 * phase)) * env * env);
        }
        at += long((len + gap) * kRate);
    }
    return out;
}

// One cry: the pitch arches up by 35 % in the middle and back, with an 11 Hz wobble of 40 Hz. Two
// strong overtones make it harsh before the band-pass narrows it.
Buf gull(Rng& rng) {
    const double len = rng.range(0.35, 0.6);
    const int n = int(len * kRate);
    Buf out(static_cast<size_t>(n));
    double phase = 0;
    const double f0 = rng.range(1100, 1500);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const double f = f0 * (1.0 + 0.35 * std::sin(kPi * t / len)) + 40 * std::sin(2 * kPi * 11 * t);
        phase += 2 * kPi * f / kRate;
        const double env = std::pow(std::sin(kPi * t / len), 1.5);
        out[size_t(i)] = float((std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase)) * env);
    }
    bandpass(out, 1800, 0.8);
    return out;
}

// A struck metal bar: inharmonic partials with long decays.
Buf bell(double f, double decay, double seconds) {
    const double ratios[] = {1.0, 2.756, 5.404, 8.933};
    const double gains[] = {1.0, 0.5, 0.28, 0.14};
    Buf out(size_t(seconds * kRate), 0.0f);
    // Higher partials fade sooner as well as being quieter. For a decay of 2 s the four get 2,
    // 1.11, 0.77 and 0.59 s, so a strike starts bright and ends on its lowest tone.
    for (int k = 0; k < 4; ++k) mixInto(out, ping(f * ratios[k], decay / (1 + k * 0.8), seconds, 0, 0.001), gains[k]);
    return out;
}

// The ping runs for 1.6 * len with a decay of len / 3, nearly five decays, so it has faded by its
// end. The pitch rise scales with f, so low and high bubbles rise by a like proportion.
Buf bubble(Rng& rng, double f) {
    const double len = rng.range(0.03, 0.09);
    // Bubbles rise in pitch as they form.
    return ping(f, len / 3, len * 1.6, f * rng.range(3, 8), 0.0015);
}

// A murmuring voice: formant-filtered noise gated at syllable rate.
Buf voice(int n, Rng& rng) {
    Buf v = pink(n, rng);
    // Both bands are cut from the same noise, so they move together like two resonances of one
    // throat instead of two separate sources.
    Buf a = v, b = v;
    bandpass(a, rng.range(450, 750), 3.0);
    bandpass(b, rng.range(1100, 1900), 4.0);
    Buf out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out[size_t(i)] = a[size_t(i)] + 0.6f * b[size_t(i)];
    // Syllables: a periodic gate with its own whole number of cycles, shaped by a slow talk/pause curve.
    const int syl = int(rng.range(90, 150));
    // 90 to 150 cycles in a 30 s loop is three to five syllables a second.
    Buf gate = lfo(n, syl, rng.range(0, 6.28));
    Buf talk = wander(n, rng, 0.35);
    for (int i = 0; i < n; ++i) {
        // Squaring the gate sharpens the gaps between syllables. The talk curve is silent up to
        // 0.3 and full from 0.7; at 0.5 it gives (0.5 - 0.3) * 2.5 = 0.5.
        const double g = std::pow(gate[size_t(i)], 2.0) * std::clamp((talk[size_t(i)] - 0.3) * 2.5, 0.0, 1.0);
        out[size_t(i)] *= float(g);
    }
    return out;
}

// --- recipes --------------------------------------------------------------

Buf rain(int n, Rng& rng) {
    Buf x = pink(n, rng);
    highpass(x, 400);
    lowpass(x, 9000);
    // The curve is squeezed so that 0 becomes 0.75 and 1 stays 1: the rain breathes but never
    // stops. The same mapping with other numbers sets the depth of the slow changes in other
    // recipes.
    multiply(x, [&] {
        Buf e = wander(n, rng, 0.15);
        for (float& v : e) v = 0.75f + 0.25f * v;
        return e;
    }());
    // 9000 drops in 30 s, about 300 a second.
    drops(x, rng, 9000, 1500, 12000, 0.0015, 0.02, 0.12);
    addEvent(x, sec(6.0), thunder(rng, 7.0), 1.6);
    // This roll ends at 30.5 s, half a second past the loop, so the seam depends on addEvent
    // carrying the tail round to the beginning.
    addEvent(x, sec(21.5), thunder(rng, 9.0), 1.1);
    return x;
}

Buf rainSoft(int n, Rng& rng) {
    Buf x = pink(n, rng);
    highpass(x, 600);
    lowpass(x, 6000);
    for (float& v : x) v *= 0.45f;
    // Drops on the canopy: each rings briefly around the fabric's tone.
    for (int i = 0; i < 5200; ++i) {
        Buf d = burst(rng, 0.02, 0.004, 800, 6000);
        // A fresh centre frequency for each drop, or the thousands of them would add up to one
        // steady whistle.
        bandpass(d, rng.range(1800, 2600), 3.0);
        addEvent(x, long(rng.uniform() * n), d, rng.range(0.3, 1.2));
    }
    return x;
}

Buf rainRoof(int n, Rng& rng) {
    Buf x = brown(n, rng);
    Buf hiss = pink(n, rng);
    highpass(hiss, 300);
    lowpass(hiss, 2500);
    mixInto(x, hiss, 0.8);
    for (int i = 0; i < 6500; ++i) {
        // Longer and lower than the drops in rainSoft, 50 ms against 20 and centred on 350 to 900
        // Hz, which gives a dull knock instead of a patter.
        Buf d = burst(rng, 0.05, 0.012, 150, 1800);
        bandpass(d, rng.range(350, 900), 2.0);
        addEvent(x, long(rng.uniform() * n), d, rng.range(0.4, 1.3));
    }
    return x;
}

Buf forest(int n, Rng& rng) {
    Buf x = pink(n, rng);
    highpass(x, 200);
    lowpass(x, 2500);
    for (float& v : x) v *= 0.25f;
    // Insects: a high, lightly pulsing band.
    Buf bugs = white(n, rng);
    bandpass(bugs, 6500, 6.0);
    // 18 pulses a second, written as 30 s times the rate so the count per loop is a whole number
    // and the pulsing meets itself at the seam.
    multiply(bugs, lfo(n, 30 * 18, 0.0));
    mixInto(x, bugs, 0.12);
    // A distant car passing once.
    Buf car = brown(n, rng);
    lowpass(car, 400);
    Buf swell(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Time measured from the moment the car is closest, 17 s in. The bell curve is 2.2 s wide,
        // so at the end of the loop, 13 s later, it is practically zero and the seam is
        // unaffected.
        const double t = double(i) / kRate - 17.0;
        swell[size_t(i)] = float(std::exp(-t * t / (2 * 2.2 * 2.2)));
    }
    multiply(car, swell);
    mixInto(x, car, 0.9);
    for (int i = 0; i < 26; ++i) {
        Buf c = chirp(rng, rng.range(2800, 4800));
        addEvent(x, long(rng.uniform() * n), c, rng.range(0.05, 0.22));
    }
    return x;
}

Buf crickets(int n, Rng& rng) {
    Buf x = pink(n, rng);
    lowpass(x, 1200);
    for (float& v : x) v *= 0.12f;
    // One cricket: chirps of four pulses, about two a second.
    const int chirps = 30 * 2;
    for (int c = 0; c < chirps; ++c) {
        // An even grid with up to 20 ms of wobble either way. The first chirp can therefore be
        // placed slightly before 0, so addEvent has to accept a negative start.
        const long at = long(double(c) / chirps * n + rng.range(-0.02, 0.02) * kRate);
        for (int p = 0; p < 4; ++p) {
            // Each pulse lasts 20 ms and the next begins after 22, so the four stay separate and a
            // chirp takes about 86 ms.
            Buf pulse = ping(4700 + rng.range(-40, 40), 0.006, 0.02, 0, 0.002);
            addEvent(x, at + sec(p * 0.022), pulse, 0.35);
        }
    }
    return x;
}

Buf cicadas(int n, Rng& rng) {
    Buf x(size_t(n), 0.0f);
    for (int k = 0; k < 5; ++k) {
        Buf b = white(n, rng);
        bandpass(b, rng.range(4800, 7200), 5.0);
        // The rate is made whole before it is multiplied by 30, so each insect buzzes a whole
        // number of times per loop.
        multiply(b, lfo(n, int(rng.range(120, 200)) * 30, rng.range(0, 6.28)));
        Buf swell = lfo(n, int(rng.range(1, 4)), rng.range(0, 6.28));
        // Never below 0.3: the insects swell in turn, but none falls silent.
        for (float& v : swell) v = 0.3f + 0.7f * v;
        multiply(b, swell);
        mixInto(x, b, rng.range(0.6, 1.0));
    }
    Buf bed = pink(n, rng);
    lowpass(bed, 1500);
    mixInto(x, bed, 0.1);
    return x;
}

Buf frogs(int n, Rng& rng) {
    Buf x = pink(n, rng);
    highpass(x, 300);
    lowpass(x, 2500);
    for (float& v : x) v *= 0.2f;
    for (int i = 0; i < 70; ++i) {
        // A croak: a train of low pulses.
        const double f = rng.range(260, 520);
        const int pulses = int(rng.range(4, 10));
        const double rate = rng.range(18, 32);
        const long at = long(rng.uniform() * n);
        // Pitch, rate and loudness are drawn once per croak, outside the pulse loop, so all its
        // pulses sound like one animal.
        const double g = rng.range(0.15, 0.5);
        for (int p = 0; p < pulses; ++p) {
            Buf pulse = ping(f, 0.012, 0.04, -f * 2, 0.003);
            Buf harm = ping(f * 2.1, 0.008, 0.03, 0, 0.003);
            mixInto(pulse, harm, 0.5);
            // Pulses are kRate / rate samples apart: at a rate of 20 that is 50 ms, longer than
            // the 40 ms pulse, while towards 32 they begin to overlap.
            addEvent(x, at + long(p * kRate / rate), pulse, g);
        }
    }
    return x;
}

Buf leaves(int n, Rng& rng) {
    Buf x = pink(n, rng);
    bandpass(x, 1400, 0.5);
    Buf gust = wander(n, rng, 0.12);
    // A copy, because the unscaled gust is needed again below as a probability.
    Buf env = gust;
    for (float& v : env) v = 0.25f + 0.75f * v;
    multiply(x, env);
    // Rustle: tiny clicks, thicker when the gust is up.
    for (int i = 0; i < 14000; ++i) {
        const long at = long(rng.uniform() * n);
        // Thins out the 14000 candidates: where the gust is 0.3 about three in ten survive. Rustle
        // and hiss thus rise together.
        if (!rng.chance(gust[size_t(at)])) continue;
        addEvent(x, at, burst(rng, 0.006, 0.0012, 2000, 9000), rng.range(0.05, 0.3));
    }
    return x;
}

Buf stream(int n, Rng& rng) {
    Buf x = pink(n, rng);
    highpass(x, 250);
    lowpass(x, 4000);
    for (float& v : x) v *= 0.5f;
    for (int i = 0; i < 2600; ++i) addEvent(x, long(rng.uniform() * n), bubble(rng, rng.range(500, 1600)), rng.range(0.05, 0.3));
    return x;
}

Buf river(int n, Rng& rng) {
    Buf x = pink(n, rng);
    Buf low = brown(n, rng);
    // Mixed in before the filters, so the deep noise is limited to 80 to 1800 Hz along with the
    // rest.
    mixInto(x, low, 0.8);
    highpass(x, 80);
    lowpass(x, 1800);
    multiply(x, [&] {
        Buf e = wander(n, rng, 0.2);
        for (float& v : e) v = 0.85f + 0.15f * v;
        return e;
    }());
    for (int i = 0; i < 900; ++i) addEvent(x, long(rng.uniform() * n), bubble(rng, rng.range(300, 900)), rng.range(0.05, 0.18));
    return x;
}

Buf waterfall(int n, Rng& rng) {
    Buf x = pink(n, rng);
    Buf w = white(n, rng);
    lowpass(w, 6000);
    mixInto(x, w, 0.6);
    highpass(x, 60);
    lowpass(x, 7000);
    // Lifts the region around 180 Hz for weight, after the other filters so that they do not shape
    // the boost.
    circular(x, Biquad::peak(180, 0.7, 4));
    return x;
}

Buf ocean(int n, Rng& rng) {
    Buf x(size_t(n), 0.0f);
    // Four waves a loop: each swells, breaks brighter, then washes out.
    Buf body = pink(n, rng);
    Buf crest = white(n, rng);
    highpass(crest, 1500);
    lowpass(crest, 9000);
    lowpass(body, 1200);
    const int waves = 4;
    for (int i = 0; i < n; ++i) {
        // Position within the current wave, from 0 to 1. It is a fraction of n, not of seconds, so
        // exactly four waves fit whatever the length; each lasts about 7.5 s.
        const double ph = std::fmod(double(i) * waves / n, 1.0);
        // Climbs as a square until 0.45 of the wave, then falls off exponentially to about 0.06 at
        // its end.
        const double swell = ph < 0.45 ? std::pow(ph / 0.45, 2.0) : std::exp(-(ph - 0.45) * 5.0);
        // The bright break runs from 0.4 to 0.75 and peaks at 0.575, just after the swell has
        // turned, so the hiss follows the crest.
        const double brk = ph > 0.4 && ph < 0.75 ? std::sin(kPi * (ph - 0.4) / 0.35) : 0.0;
        x[size_t(i)] = float(body[size_t(i)] * (0.25 + 0.9 * swell) + crest[size_t(i)] * 0.6 * brk * brk);
    }
    for (int i = 0; i < 5; ++i) addEvent(x, long(rng.uniform() * n), gull(rng), rng.range(0.04, 0.1));
    return x;
}

Buf wind(int n, Rng& rng) {
    Buf x = pink(n, rng);
    lowpass(x, 900);
    Buf gust = wander(n, rng, 0.1);
    Buf env = gust;
    for (float& v : env) v = 0.35f + 0.65f * v;
    multiply(x, env);
    // Grass hiss rides the gusts.
    Buf hiss = white(n, rng);
    bandpass(hiss, 3500, 0.7);
    // The hiss takes the raw gust while the low wind takes the version lifted to at least 0.35. In
    // a lull the hiss can vanish, but the wind stays.
    multiply(hiss, gust);
    mixInto(x, hiss, 0.3);
    return x;
}

Buf chimes(int n, Rng& rng) {
    Buf x = pink(n, rng);
    lowpass(x, 800);
    for (float& v : x) v *= 0.06f;
    // Notes of a C major pentatonic scale, from C5 to D6, so strikes that overlap at random still
    // sound in tune. The modulo below must match the number of entries.
    const double scale[] = {523.25, 587.33, 659.25, 783.99, 880.0, 1046.5, 1174.66};
    for (int i = 0; i < 34; ++i) {
        const double f = scale[rng.next() % 7];
        addEvent(x, long(rng.uniform() * n), bell(f, rng.range(1.5, 3.0), 4.0), rng.range(0.08, 0.25));
    }
    return x;
}

Buf underwater(int n, Rng& rng) {
    Buf x = brown(n, rng);
    lowpass(x, 220);
    for (int k = 0; k < 3; ++k) {
        const double f = 55.0 * (k + 1) * 0.75;
        Buf drone(static_cast<size_t>(n));
        // Whole cycles per loop keep the drone seamless.
        const double cycles = std::round(f * n / kRate);
        // For 41.25 Hz the 1323008 frames hold 1237.51 cycles, rounded to 1238. That shifts the
        // pitch by less than 0.02 Hz and brings the sine back to its start at the loop's end.
        for (int i = 0; i < n; ++i) drone[size_t(i)] = float(std::sin(2 * kPi * cycles * i / n));
        // Two, three and four swells per loop, so the three drones keep drifting against each
        // other.
        multiply(drone, lfo(n, 2 + k, rng.range(0, 6.28)));
        mixInto(x, drone, 0.04 / (k + 1));
    }
    for (int i = 0; i < 24; ++i) addEvent(x, long(rng.uniform() * n), bubble(rng, rng.range(250, 600)), rng.range(0.01, 0.03));
    return x;
}

Buf bubbles(int n, Rng& rng) {
    Buf x = brown(n, rng);
    lowpass(x, 300);
    for (float& v : x) v *= 0.3f;
    // Blown through a straw: bursts of many bubbles with pauses between.
    const int bursts = 14;
    for (int b = 0; b < bursts; ++b) {
        // Bursts sit about 2.14 s apart. With a delay of at most 0.5 s and a length of at most 1.5
        // s, a burst stops launching bubbles before the next one starts.
        const long start = long(double(b) / bursts * n + rng.range(0, 0.5) * kRate);
        const double len = rng.range(0.8, 1.5);
        // 45 bubbles for each second of the burst, so longer breaths are not thinner.
        for (int i = 0; i < int(len * 45); ++i)
            addEvent(x, start + long(rng.uniform() * len * kRate), bubble(rng, rng.range(350, 1300)), rng.range(0.1, 0.4));
    }
    return x;
}

Buf cafe(int n, Rng& rng) {
    Buf x = pink(n, rng);
    lowpass(x, 600);
    for (float& v : x) v *= 0.35f;
    // Nine voices, each with its own formants, syllable rate and pauses, blur into a murmur.
    for (int k = 0; k < 9; ++k) mixInto(x, voice(n, rng), rng.range(0.35, 0.8));
    // Cups and spoons.
    for (int i = 0; i < 22; ++i) addEvent(x, long(rng.uniform() * n), bell(rng.range(2200, 3600), 0.25, 0.6), rng.range(0.02, 0.07));
    return x;
}

Buf train(int n, Rng& rng) {
    Buf x = brown(n, rng);
    lowpass(x, 350);
    Buf rattle = pink(n, rng);
    bandpass(rattle, 900, 0.8);
    mixInto(x, rattle, 0.25);
    // Rail joints: a double knock every 1.5 s (20 a loop).
    const int joints = 20;
    for (int j = 0; j < joints; ++j) {
        // Spaced as fractions of n, so the step from the last joint to the first of the next round
        // equals the others.
        const long at = long(double(j) / joints * n);
        for (int k = 0; k < 2; ++k) {
            Buf knock = burst(rng, 0.12, 0.03, 40, 500);
            addEvent(x, at + sec(k * 0.16), knock, 0.9);
        }
    }
    return x;
}

Buf traffic(int n, Rng& rng) {
    Buf x = pink(n, rng);
    lowpass(x, 1200);
    for (float& v : x) v *= 0.6f;
    for (int c = 0; c < 16; ++c) {
        const double len = rng.range(3, 6);
        Buf car = pink(int(len * kRate), rng);
        // The car is a passing clip, not a loop, so the filter simply runs through it once from
        // start to end.
        Biquad f = Biquad::bandpass(rng.range(300, 700), 0.8);
        for (float& v : car) v = f.run(v);
        for (size_t i = 0; i < car.size(); ++i) {
            const double t = double(i) / car.size();
            // Zero at both ends and steep around the middle: a quarter of the way in it is about
            // 0.35. Cars thus fade in and out instead of switching on.
            car[i] *= float(std::pow(std::sin(kPi * t), 3.0));
        }
        addEvent(x, long(rng.uniform() * n), car, rng.range(0.8, 2.0));
    }
    return x;
}

Buf fire(int n, Rng& rng) {
    Buf x = brown(n, rng);
    lowpass(x, 500);
    multiply(x, [&] {
        Buf e = wander(n, rng, 1.5);
        for (float& v : e) v = 0.6f + 0.4f * v;
        return e;
    }());
    for (int i = 0; i < 2200; ++i) addEvent(x, long(rng.uniform() * n), burst(rng, 0.008, 0.0008, 1500, 12000), rng.range(0.1, 0.6));
    // About one loud pop a second over the 73 or so small crackles a second from the line above.
    for (int i = 0; i < 30; ++i) addEvent(x, long(rng.uniform() * n), burst(rng, 0.05, 0.006, 300, 8000), rng.range(0.6, 1.4));
    return x;
}

Buf fireplace(int n, Rng& rng) {
    Buf x = brown(n, rng);
    lowpass(x, 350);
    multiply(x, [&] {
        Buf e = wander(n, rng, 0.8);
        for (float& v : e) v = 0.75f + 0.25f * v;
        return e;
    }());
    // Duller than in fire: longer ticks, nothing above 4000 Hz and no loud pops.
    for (int i = 0; i < 1800; ++i) addEvent(x, long(rng.uniform() * n), burst(rng, 0.012, 0.0015, 600, 4000), rng.range(0.05, 0.3));
    return x;
}

Buf fan(int n, Rng& rng) {
    Buf x = pink(n, rng);
    lowpass(x, 1600);
    highpass(x, 60);
    // Blade pass at a whole number of cycles per loop.
    multiply(x, [&] {
        // 22 passes a second for 30 s. The mapping below leaves a dip of at most 15 % in level.
        Buf e = lfo(n, 30 * 22, 0.0);
        for (float& v : e) v = 0.85f + 0.15f * v;
        return e;
    }());
    Buf hum(static_cast<size_t>(n));
    // 3000 and 6000 whole cycles per loop, that is 100 and 200 Hz. Using i / n instead of seconds
    // keeps them whole though n is 8 frames over 30 s.
    for (int i = 0; i < n; ++i) hum[size_t(i)] = float(std::sin(2 * kPi * 30 * 100 * double(i) / n) + 0.3 * std::sin(2 * kPi * 30 * 200 * double(i) / n));
    mixInto(x, hum, 0.015);
    return x;
}

Buf clock(int n, Rng& rng) {
    Buf x = pink(n, rng);
    lowpass(x, 500);
    for (float& v : x) v *= 0.01f;
    for (int s = 0; s < 30; ++s) {
        // With 30 clicks the loop begins on a tick and ends on a tock, so the alternation carries
        // on across the seam. An odd count would put two ticks in a row.
        const bool tick = s % 2 == 0;
        Buf click = burst(rng, 0.03, 0.002, 1000, 9000);
        mixInto(click, ping(tick ? 3200 : 2650, 0.008, 0.03, 0, 0.0005), 0.6);
        addEvent(x, long(double(s) / 30 * n), click, 1.0);
    }
    return x;
}

Buf keyboard(int n, Rng& rng) {
    Buf x = pink(n, rng);
    lowpass(x, 400);
    for (float& v : x) v *= 0.01f;
    double t = 0.1;
    // The last press starts before 29.6 s and its release is over within 0.13 s more, so typing
    // never runs into the seam.
    while (t < 29.6) {
        // About one key in seven gets a longer, deeper sound, like a wide key.
        const bool space = rng.chance(0.15);
        Buf press = burst(rng, 0.03, space ? 0.006 : 0.003, space ? 300 : 1200, space ? 3000 : 6000);
        Buf release = burst(rng, 0.02, 0.002, 1500, 6000);
        addEvent(x, sec(t), press, rng.range(0.6, 1.0));
        addEvent(x, sec(t + rng.range(0.07, 0.11)), release, rng.range(0.25, 0.45));
        // One time in ten there is a pause of around a second; otherwise two to four and a half
        // keys follow each second.
        t += rng.chance(0.1) ? rng.range(0.9, 1.6) : rng.range(0.22, 0.45);
    }
    return x;
}

Buf laundry(int n, Rng& rng) {
    Buf x = brown(n, rng);
    lowpass(x, 250);
    Buf swish = pink(n, rng);
    bandpass(swish, 700, 0.6);
    // The drum turns 25 times a loop; clothes fall once a turn.
    multiply(swish, lfo(n, 25, 0.0));
    mixInto(x, swish, 0.5);
    // One thud per turn, 0.55 of the way round. It uses the same 25 turns as the swish, so the two
    // stay locked together.
    for (int k = 0; k < 25; ++k) addEvent(x, long((k + 0.55) / 25 * n), burst(rng, 0.2, 0.05, 40, 300), 1.2);
    Buf hum(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) hum[size_t(i)] = float(std::sin(2 * kPi * 30 * 100 * double(i) / n));
    mixInto(x, hum, 0.01);
    return x;
}

// The three plain noises have no shaping of their own, so their seam is as good as the
// generator's.
Buf whiteNoise(int n, Rng& rng) { return white(n, rng); }
Buf pinkNoise(int n, Rng& rng) { return pink(n, rng); }
Buf brownNoise(int n, Rng& rng) { return brown(n, rng); }

}  // namespace

// Built on the first call and kept for the life of the program, so the reference stays valid.
const std::vector<Recipe>& recipes() {
    // Each entry is id, seed, RMS level in dB and maker. The id becomes the file name. The fixed
    // seed repeats the same sound on each run, but adding, dropping or moving a random draw in a
    // recipe changes all that follow it. The level is applied to the finished loop, so gains
    // inside a recipe set the balance of its layers, not its loudness.
    static const std::vector<Recipe> r{
        {"rain", 101, -20, rain},          {"rain_soft", 102, -22, rainSoft}, {"rain_roof", 103, -20, rainRoof},
        {"forest", 104, -24, forest},      {"crickets", 105, -24, crickets},  {"cicadas", 106, -24, cicadas},
        {"frogs", 107, -23, frogs},        {"leaves", 108, -22, leaves},      {"stream", 109, -21, stream},
        {"river", 110, -20, river},        {"waterfall", 111, -19, waterfall}, {"ocean", 112, -20, ocean},
        {"wind", 113, -21, wind},          {"chimes", 114, -24, chimes},      {"underwater", 115, -20, underwater},
        {"bubbles", 116, -23, bubbles},    {"cafe", 117, -22, cafe},          {"train", 118, -20, train},
        {"traffic", 119, -21, traffic},    {"fire", 120, -21, fire},          {"fireplace", 121, -22, fireplace},
        {"fan", 122, -21, fan},            {"clock", 123, -26, clock},        {"keyboard", 124, -26, keyboard},
        {"laundry", 125, -20, laundry},    {"white", 126, -20, whiteNoise},   {"pink", 127, -20, pinkNoise},
        {"brown", 128, -20, brownNoise},
    };
    return r;
}
