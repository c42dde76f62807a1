#!/usr/bin/python3
"""Renders the twelve sound effects of the ring-wave game into
assets/ridezidaru/audio/.

    step_0 .. step_4   water drops on a pentatonic scale (D5 E5 G5 A5 B5), one per step
    knock              the heavy knock: a low bronze bell over a soft water thump
    settle             a petal comes to rest: two small glass bells (E6, B6)
    strand             a petal runs aground: a muffled thud sinking in pitch
    win                the bay fills: a rising bell arpeggio (G4 B4 D5 G5) with a shimmer
    lose               the pond goes still: two soft bells falling (A4, E4)
    ui                 a light tap for buttons and the level select
    charge             the knock gathering: a swelling hush with a rising hum (0.9 s)

Every tone is made here from sines, a seeded noise source and simple filters,
so the files are the same on every run. 44.1 kHz, 16-bit mono, peaks held at
0.85 of full scale; the game applies its own base volume to each.

    /usr/bin/python3 tools/ridezidaru_sounds.py
"""

import math
import os
import struct
import wave

RATE = 44100
PEAK = 0.85
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "ridezidaru", "audio")


class Noise:
    """A small linear congruential source, so the noise is the same every run."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 2147483648.0 - 1.0


def lowpass(samples, hz):
    a = 1 - math.exp(-2 * math.pi * hz / RATE)
    out, y = [], 0.0
    for v in samples:
        y += a * (v - y)
        out.append(y)
    return out


def highpass(samples, hz):
    low = lowpass(samples, hz)
    return [v - l for v, l in zip(samples, low)]


def silence(seconds):
    return [0.0] * int(round(seconds * RATE))


def add(into, samples, start):
    first = int(round(start * RATE))
    need = first + len(samples)
    if need > len(into):
        into.extend([0.0] * (need - len(into)))
    for i, v in enumerate(samples):
        into[first + i] += v


def fade_out(samples, seconds):
    n = min(len(samples), int(round(seconds * RATE)))
    for i in range(n):
        samples[len(samples) - n + i] *= 1 - i / n
    return samples


def drop(f, length=0.34, gain=1.0):
    """A water drop: a sine that jumps up in pitch as the drop breaks the
    surface, a quick ring and a faint bell partial above it."""
    out = []
    phase = 0.0
    for i in range(int(round(length * RATE))):
        t = i / RATE
        rise = 1 + 0.55 * (1 - math.exp(-t / 0.018))
        phase += 2 * math.pi * f * rise / RATE
        env = min(1.0, t / 0.003) * math.exp(-t / 0.075)
        ring = 0.18 * math.sin(2 * math.pi * f * 2.76 * t) * math.exp(-t / 0.05)
        out.append((math.sin(phase) + ring) * env * gain)
    return out


def bell(f, length, gain=1.0, decay=None, partials=((1.0, 1.0), (2.0, 0.42), (2.76, 0.22), (5.4, 0.08))):
    """A bell: inharmonic partials, each dying faster the higher it is."""
    decay = decay or length / 4.2
    out = []
    for i in range(int(round(length * RATE))):
        t = i / RATE
        v = 0.0
        for ratio, amp in partials:
            v += amp * math.sin(2 * math.pi * f * ratio * t) * math.exp(-t * ratio / decay / 1.6)
        out.append(v * min(1.0, t / 0.004) * math.exp(-t / decay) * gain)
    return out


def hush(length, seed, cutoff, env):
    """Filtered noise shaped by env(t)."""
    n = Noise(seed)
    raw = [n.next() for _ in range(int(round(length * RATE)))]
    soft = lowpass(highpass(raw, 120), cutoff)
    return [v * env(i / RATE) for i, v in enumerate(soft)]


def step(f):
    out = drop(f)
    add(out, hush(0.12, int(f), 1800, lambda t: 0.25 * math.exp(-t / 0.03)), 0.0)
    return out


def knock():
    out = bell(196.0, 1.5, 0.9, decay=0.42, partials=((1.0, 1.0), (1.19, 0.35), (2.0, 0.5), (2.74, 0.25), (4.1, 0.1)))
    add(out, bell(98.0, 0.9, 0.45, decay=0.22, partials=((1.0, 1.0), (2.0, 0.2))), 0.0)
    add(out, hush(0.35, 7, 700, lambda t: 1.1 * min(1.0, t / 0.006) * math.exp(-t / 0.07)), 0.0)
    return fade_out(out, 0.2)


def settle():
    out = bell(1318.5, 0.7, 0.55, decay=0.16)
    add(out, bell(1975.5, 0.8, 0.42, decay=0.18), 0.11)
    return fade_out(out, 0.15)


def strand():
    out = []
    phase = 0.0
    for i in range(int(round(0.5 * RATE))):
        t = i / RATE
        f = 260 * math.exp(-t / 0.18) + 70
        phase += 2 * math.pi * f / RATE
        out.append(math.sin(phase) * min(1.0, t / 0.004) * math.exp(-t / 0.11) * 0.9)
    add(out, hush(0.4, 11, 900, lambda t: 0.7 * min(1.0, t / 0.01) * math.exp(-t / 0.09)), 0.0)
    return fade_out(lowpass(out, 2400), 0.1)


def win():
    out = []
    for k, f in enumerate((392.0, 493.88, 587.33, 783.99)):
        add(out, bell(f, 1.4 - 0.1 * k, 0.55, decay=0.38), 0.13 * k)
    sparkle = hush(1.3, 23, 6000, lambda t: 0.22 * math.sin(math.pi * min(1.0, t / 1.3)) ** 2)
    add(out, highpass(sparkle, 2500), 0.25)
    add(out, bell(1567.98, 1.0, 0.25, decay=0.3), 0.55)
    return fade_out(out, 0.3)


def lose():
    out = bell(440.0, 0.9, 0.5, decay=0.28)
    add(out, bell(329.63, 1.2, 0.55, decay=0.38), 0.32)
    return fade_out(lowpass(out, 1600), 0.3)


def ui():
    out = bell(1046.5, 0.12, 0.6, decay=0.028, partials=((1.0, 1.0), (2.3, 0.3)))
    add(out, hush(0.03, 31, 3000, lambda t: 0.3 * math.exp(-t / 0.006)), 0.0)
    return fade_out(out, 0.03)


def charge():
    length = 0.9
    out = hush(length, 41, 1400, lambda t: 0.7 * (t / length) ** 1.5)
    phase = 0.0
    for i in range(len(out)):
        t = i / RATE
        f = 150 * (2 ** (t / length))
        phase += 2 * math.pi * f / RATE
        swell = min(1.0, t / 0.25) * (0.35 + 0.65 * t / length)
        tremolo = 1 + 0.25 * math.sin(2 * math.pi * (5 + 6 * t / length) * t)
        out[i] += (math.sin(phase) + 0.3 * math.sin(2 * phase)) * swell * tremolo * 0.5
    out = [v * min(1.0, (length - i / RATE) / 0.04) for i, v in enumerate(out)]
    return out


def write(name, samples):
    peak = max(abs(v) for v in samples) or 1.0
    gain = PEAK / peak
    frames = b"".join(struct.pack("<h", int(round(max(-1.0, min(1.0, v * gain)) * 32767))) for v in samples)
    with wave.open(os.path.join(OUT, name + ".wav"), "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(frames)
    print(f"{name}.wav  {len(samples) / RATE:.2f} s")


def main():
    os.makedirs(OUT, exist_ok=True)
    for digit, f in enumerate((587.33, 659.25, 783.99, 880.0, 987.77)):
        write(f"step_{digit}", step(f))
    write("knock", knock())
    write("settle", settle())
    write("strand", strand())
    write("win", win())
    write("lose", lose())
    write("ui", ui())
    write("charge", charge())


if __name__ == "__main__":
    main()
