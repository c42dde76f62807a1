#!/usr/bin/python3
"""Renders the four cue sounds of the focus timer into assets/velmor/audio/.

    chime_bell.wav   two bell notes (E5, then B5 190 ms later), the finish chime
    chime_wood.wav   two wood-block knocks (G4, then D5 210 ms later)
    breath_in.wav    a soft G4 for the start of an inhale
    breath_out.wav   a soft E4 for the start of an exhale

The tones are the same sample formulas that the app falls back to when a file
cannot play (velmor/chime.cpp), so both paths sound alike. The app plays the
chimes at volume / 100 and the breath cues at 0.24; each file is scaled so that
at the default chime volume (55) and at 0.24 it is as loud as the synthesised
tone, held at 0.95 of full scale where the notes together would go above it
(the bell). 44.1 kHz, 16-bit mono; the output is
the same on every run.

    /usr/bin/python3 tools/chimes.py
"""

import math
import os
import struct
import wave

RATE = 44100
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "velmor", "audio")
PEAK = 0.95


def bell(t, length, f, g):
    w = 2 * math.pi * f
    partials = math.sin(w * t) + 0.34 * math.sin(2.01 * w * t) + 0.14 * math.sin(3.02 * w * t)
    attack = min(1.0, t / 0.012)
    tremolo = 1 + 0.05 * math.sin(2 * math.pi * 5.2 * t)
    return partials * attack * math.exp(-3.6 * t / length) * tremolo * g


def wood(t, length, f, g):
    w = 2 * math.pi * f
    partials = math.sin(w * t) + 0.22 * math.sin(1.87 * w * t) + 0.06 * math.sin(3.3 * w * t)
    return partials * min(1.0, t / 0.004) * math.exp(-9 * t / length) * g


def soft(t, f):
    w = 2 * math.pi * f
    return (math.sin(w * t) + 0.08 * math.sin(2 * w * t)) * min(1.0, t / 0.02) * math.exp(-8 * t / 0.42) * 0.1


def mix(notes):
    """notes: (start seconds, length seconds, sample function of t)."""
    end = max(start + length for start, length, _ in notes)
    n = int(round(end * RATE))
    out = [0.0] * n
    for start, length, fn in notes:
        first = int(round(start * RATE))
        for i in range(int(round(length * RATE))):
            if first + i < n:
                out[first + i] += fn(i / RATE)
    return out


def write(name, samples, gain):
    peak = max(abs(v) for v in samples) * gain
    if peak > PEAK:
        gain *= PEAK / peak
    frames = b"".join(struct.pack("<h", int(round(max(-1.0, min(1.0, v * gain)) * 32767))) for v in samples)
    path = os.path.join(OUT, name + ".wav")
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(frames)
    print(f"{name}.wav  {len(samples) / RATE:.2f} s  peak {max(abs(v) for v in samples) * gain:.3f}")


def main():
    os.makedirs(OUT, exist_ok=True)
    # The fallback's factor is 1 at volume 55, where a file plays at 0.55.
    at_default = 1 / 0.55
    write("chime_bell", mix([
        (0.0, 0.8, lambda t: bell(t, 0.8, 659.25, 0.34)),
        (0.19, 1.25, lambda t: bell(t, 1.25, 987.77, 0.3)),
    ]), at_default)
    write("chime_wood", mix([
        (0.0, 0.5, lambda t: wood(t, 0.5, 392.0, 0.3)),
        (0.21, 0.9, lambda t: wood(t, 0.9, 587.33, 0.26)),
    ]), at_default)
    # The breath cues play at 0.24; the fallback plays its tone at 1.
    write("breath_in", mix([(0.0, 0.42, lambda t: soft(t, 392.0))]), 1 / 0.24)
    write("breath_out", mix([(0.0, 0.42, lambda t: soft(t, 329.63))]), 1 / 0.24)


if __name__ == "__main__":
    main()
