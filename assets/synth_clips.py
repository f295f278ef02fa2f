#!/usr/bin/env python3
"""Synthesizes Kolvex's music and sound effects as 16-bit stereo WAV files at 44 100 Hz.

Usage: synth_clips.py <output folder>

Everything is computed from scratch (additive tones, shaped noise), so the clips are ours
and the same every time. make_clips.sh encodes the WAV files to Ogg Vorbis.
"""
import math
import random
import struct
import sys
import wave

from loudness import k_weighting, rms_db

RATE = 44100
TWO_PI = 2.0 * math.pi

# 120 beats a minute, so that a beat is exactly 22 050 samples and a bar of four beats is two
# seconds: the loop is a whole number of bars and ends on a sample boundary.
BEAT = RATE // 2
EIGHTH = BEAT // 2
BAR = 4 * BEAT

# The balance of the mix, as K-weighted loudness (the loudness meters' weighting, see
# loudness.py) over each clip's sounding part, in dB against full scale. A one-row clear is a
# little louder than a lock; moves and turns sit a few dB under it and the music 4.5 dB under
# it, so that every effect is heard on top of the tune. The game plays a clear at up to 7 times
# this level, and the output's limiter turns the whole mix down for that moment, so nothing
# here has to be turned down for it.
LEVELS = {
    "music": -24.5,
    "move": -24.0,
    "rotate": -23.5,
    "line_clear": -19.5,
    "lock": -20.0,
}
SOUNDING_FLOOR_DB = -40.0
# A clip's own peak stays well below the limiter's threshold of -1 dBFS, with a margin for the
# encoder.
MAX_PEAK = 10.0 ** (-3.5 / 20.0)


def midi_hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


class Track:
    def __init__(self, frames):
        self.left = [0.0] * frames
        self.right = [0.0] * frames

    def add(self, start, samples, pan=0.5, wrap=False):
        """Adds mono samples at start; pan 0 is left, 1 is right, 0.5 both at full level.

        With wrap, what runs past the end goes on from the beginning, as it is heard when the
        track loops; without, it is cut off."""
        gl = math.cos(pan * math.pi / 2) * math.sqrt(2)
        gr = math.sin(pan * math.pi / 2) * math.sqrt(2)
        frames = len(self.left)
        end = start + len(samples) if wrap else min(frames, start + len(samples))
        for i in range(start, end):
            s = samples[i - start]
            self.left[i % frames] += s * gl
            self.right[i % frames] += s * gr

    def peak(self):
        return max(max(abs(x) for x in self.left), max(abs(x) for x in self.right))

    def scale(self, factor):
        self.left = [x * factor for x in self.left]
        self.right = [x * factor for x in self.right]

    def loudness(self):
        """K-weighted loudness over the sounding part: from the first to the last frame that
        comes within SOUNDING_FLOOR_DB of the peak, both channels together, dB (as
        assets/clip_levels.py measures it)."""
        floor = self.peak() * 10.0 ** (SOUNDING_FLOOR_DB / 20.0)
        loud = [i for i, (l, r) in enumerate(zip(self.left, self.right)) if max(abs(l), abs(r)) >= floor]
        return rms_db([self.left, self.right], k_weighting(RATE), loud[0], loud[-1] + 1)

    def level_to(self, loudness_db):
        """Scales the track to the given loudness over its sounding part; its peak must stay
        under the output limiter's threshold, so that it plays untouched on its own."""
        self.scale(10.0 ** ((loudness_db - self.loudness()) / 20.0))
        assert self.peak() < MAX_PEAK, f"peak {20 * math.log10(self.peak()):.1f} dBFS"

    def write(self, path):
        with wave.open(path, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(RATE)
            frames = bytearray()
            for l, r in zip(self.left, self.right):
                frames += struct.pack("<hh", clip16(l), clip16(r))
            w.writeframes(bytes(frames))


def clip16(x):
    return max(-32767, min(32767, int(round(x * 32767.0))))


def envelope(t, length, attack, release):
    """Rises over attack, falls to exactly zero at length over release (seconds)."""
    if t >= length:
        return 0.0
    e = 1.0
    if t < attack:
        e = t / attack
    left = length - t
    if left < release:
        e *= left / release
    return e


# ---------------------------------------------------------------- instruments

def lead(note, seconds):
    f = midi_hz(note)
    n = int(seconds * RATE)
    out = [0.0] * n
    phase = 0.0
    for i in range(n):
        t = i / RATE
        vibrato = 1.0 + (0.004 * math.sin(TWO_PI * 5.0 * t) if t > 0.18 else 0.0)
        phase += TWO_PI * f * vibrato / RATE
        tone = math.sin(phase) + 0.30 * math.sin(2 * phase) + 0.12 * math.sin(3 * phase)
        body = 0.7 + 0.3 * math.exp(-t / 0.08)
        out[i] = tone * body * envelope(t, seconds, 0.008, 0.045)
    return out


def bass(note, seconds):
    f = midi_hz(note)
    n = int(seconds * RATE)
    out = [0.0] * n
    for i in range(n):
        t = i / RATE
        p = TWO_PI * f * t
        tone = math.sin(p) + 0.25 * math.sin(2 * p) + 0.08 * math.sin(3 * p)
        body = 0.55 + 0.45 * math.exp(-t / 0.12)
        out[i] = tone * body * envelope(t, seconds, 0.005, 0.035)
    return out


def pad(note, seconds):
    f = midi_hz(note)
    n = int(seconds * RATE)
    out = [0.0] * n
    for i in range(n):
        t = i / RATE
        p = TWO_PI * f * t
        # Two voices a hair apart give the pad its slow shimmer.
        tone = math.sin(p) + math.sin(p * 1.003) + 0.2 * math.sin(2 * p)
        out[i] = tone * envelope(t, seconds, 0.35, 0.4)
    return out


def kick(rng, seconds=0.22):
    n = int(seconds * RATE)
    out = [0.0] * n
    phase = 0.0
    for i in range(n):
        t = i / RATE
        phase += TWO_PI * (48.0 + 95.0 * math.exp(-t / 0.03)) / RATE
        out[i] = math.sin(phase) * math.exp(-t / 0.10) * envelope(t, seconds, 0.002, 0.04)
    return out


def snare(rng, seconds=0.2):
    n = int(seconds * RATE)
    out = [0.0] * n
    previous = 0.0
    for i in range(n):
        t = i / RATE
        white = rng.uniform(-1.0, 1.0)
        bright = white - previous
        previous = white
        noise = 0.5 * bright * math.exp(-t / 0.05)
        tone = 0.6 * math.sin(TWO_PI * 190.0 * t) * math.exp(-t / 0.035)
        out[i] = (noise + tone) * envelope(t, seconds, 0.001, 0.05)
    return out


def hat(rng, seconds=0.07):
    n = int(seconds * RATE)
    out = [0.0] * n
    previous = 0.0
    for i in range(n):
        t = i / RATE
        white = rng.uniform(-1.0, 1.0)
        out[i] = 0.5 * (white - previous) * math.exp(-t / 0.018) * envelope(t, seconds, 0.001, 0.02)
        previous = white
    return out


# ---------------------------------------------------------------- the tune

A2, C3, E2, F2, G2 = 45, 48, 40, 41, 43
REST = None

# One chord per bar: (bass root, pad notes).
CHORDS = {
    "Am": (A2, [57, 60, 64]),
    "F": (F2, [57, 60, 65]),
    "C": (C3, [55, 60, 64]),
    "G": (G2, [55, 59, 62]),
    "Em": (E2, [55, 59, 64]),
    "E": (E2, [56, 59, 64]),
}
PROGRESSION = ["Am", "F", "C", "G", "Am", "F", "C", "G",
               "F", "G", "Em", "Am", "F", "G", "Am", "E"]

# The melody, bar by bar, as (note, length in eighths); every bar adds up to eight eighths.
E5, C5, D5, A5, G5, F5, A4, G4, B4, C6, GS4 = 76, 72, 74, 81, 79, 77, 69, 67, 71, 84, 68
MELODY = [
    [(E5, 2), (C5, 1), (D5, 1), (E5, 2), (A5, 2)],
    [(F5, 2), (E5, 1), (D5, 1), (C5, 2), (A4, 2)],
    [(G4, 1), (C5, 1), (E5, 2), (G5, 2), (E5, 2)],
    [(D5, 3), (B4, 1), (G4, 2), (REST, 2)],
    [(E5, 2), (C5, 1), (D5, 1), (E5, 2), (A5, 1), (G5, 1)],
    [(F5, 2), (A5, 2), (G5, 1), (F5, 1), (E5, 2)],
    [(E5, 1), (D5, 1), (C5, 2), (G4, 1), (C5, 1), (E5, 2)],
    [(D5, 4), (REST, 2), (B4, 1), (D5, 1)],
    [(C5, 2), (A4, 1), (C5, 1), (F5, 3), (E5, 1)],
    [(D5, 2), (B4, 1), (D5, 1), (G5, 3), (F5, 1)],
    [(E5, 2), (B4, 2), (G5, 2), (E5, 2)],
    [(A5, 3), (G5, 1), (E5, 2), (C5, 2)],
    [(F5, 2), (E5, 1), (F5, 1), (A5, 2), (F5, 2)],
    [(G5, 2), (F5, 1), (E5, 1), (D5, 2), (B4, 2)],
    [(C5, 2), (E5, 2), (A5, 2), (C6, 1), (A5, 1)],
    # The last bar leads straight back into the first: no rest before the loop point.
    [(B4, 2), (GS4, 1), (B4, 1), (E5, 2), (B4, 1), (D5, 1)],
]

# Bass in eighths: root, octave and fifth; None is a rest.
BASS_PATTERN = [0, None, 0, 7, 12, None, 7, 0]
# How long a bar's chord rings on past the bar line, seconds.
PAD_RING = 0.4


def music():
    bars = len(PROGRESSION)
    track = Track(bars * BAR)
    rng = random.Random(1729)
    gap = 0.012  # every note ends a little before the next one starts
    eighth_s = EIGHTH / RATE

    for bar, (name, notes) in enumerate(zip(PROGRESSION, MELODY)):
        assert sum(length for _, length in notes) == 8, f"bar {bar + 1} does not add up"
        bar_start = bar * BAR
        root, pad_notes = CHORDS[name]

        position = 0
        for note, length in notes:
            if note is not None:
                samples = [s * 0.24 for s in lead(note, length * eighth_s - gap)]
                track.add(bar_start + position * EIGHTH, samples, pan=0.56)
            position += length

        for step, interval in enumerate(BASS_PATTERN):
            if interval is not None:
                samples = [s * 0.26 for s in bass(root + interval, eighth_s - gap)]
                track.add(bar_start + step * EIGHTH, samples, pan=0.5)

        # Each bar's chord rings on into the next one while that one swells, so the bed has no
        # hole at the bar lines; the last chord's ring goes on at the beginning, where the
        # loop takes it.
        for i, note in enumerate(pad_notes):
            samples = [s * 0.035 for s in pad(note, BAR / RATE + PAD_RING)]
            track.add(bar_start, samples, pan=0.3 + 0.2 * i, wrap=True)

        for step in range(8):
            start = bar_start + step * EIGHTH
            if step in (0, 4):
                track.add(start, [s * 0.40 for s in kick(rng)], pan=0.5)
            if step in (2, 6):
                track.add(start, [s * 0.22 for s in snare(rng)], pan=0.46)
            level = 0.10 if step % 2 else 0.06
            track.add(start, [s * level for s in hat(rng)], pan=0.64)

    track.level_to(LEVELS["music"])
    return track


# ---------------------------------------------------------------- effects

def effect(name, seconds, sample):
    n = int(seconds * RATE)
    track = Track(n)
    track.add(0, [sample(i / RATE) for i in range(n)], pan=0.5)
    track.level_to(LEVELS[name])
    return track


def one_pole(rng, cutoff_hz):
    """White noise through a one-pole low-pass: a new sample on every call."""
    k = 1.0 - math.exp(-TWO_PI * cutoff_hz / RATE)
    state = [0.0]
    def next_sample():
        state[0] += k * (rng.uniform(-1.0, 1.0) - state[0])
        return state[0]
    return next_sample


def move_sound():
    # A short wooden tick: a knock of bright noise on a tone that holds for a moment and
    # dies away. Held keys start one every frame, so it is kept very short.
    seconds = 0.06
    rng = random.Random(7)
    noise = one_pole(rng, 4000.0)
    def sample(t):
        p = TWO_PI * 820.0 * t
        tone = (math.sin(p) + 0.35 * math.sin(2 * p)) * hold_then_decay(t, 0.012, 0.010)
        knock = 1.2 * noise() * math.exp(-t / 0.002)
        return (tone + knock) * envelope(t, seconds, 0.0008, 0.015)
    return effect("move", seconds, sample)


def rotate_sound():
    # A quick click that rises in pitch: a turn, brighter than the move's tick.
    seconds = 0.10
    f0, f1 = 1000.0, 1600.0
    k = math.log(f1 / f0) / seconds
    def sample(t):
        phase = TWO_PI * f0 * (math.exp(k * t) - 1.0) / k
        tone = math.sin(phase) + 0.3 * math.sin(2 * phase) + 0.15 * math.sin(3 * phase)
        return tone * hold_then_decay(t, 0.025, 0.018) * envelope(t, seconds, 0.0015, 0.02)
    return effect("rotate", seconds, sample)


def lock_sound():
    # A low thud with a knock on top: a sine that falls from 130 to 50 Hz with a partial an
    # octave and a fifth up, a short dull thump of noise at the start, and over them a wooden
    # knock (a tone that drops from 440 to 300 Hz with an inharmonic partial, and a brief
    # click at 1250 Hz) that carries the lock on small speakers, which give nothing of the
    # thud itself.
    seconds = 0.30
    rng = random.Random(99)
    noise = one_pole(rng, 500.0)
    state = {"phase": 0.0, "knock": 0.0}
    def sample(t):
        state["phase"] += TWO_PI * (50.0 + 80.0 * math.exp(-t / 0.035)) / RATE
        p = state["phase"]
        thud = 0.6 * (math.sin(p) + 0.35 * math.sin(3 * p)) * hold_then_decay(t, 0.03, 0.07)
        thump = 3.0 * noise() * math.exp(-t / 0.010)
        state["knock"] += TWO_PI * (300.0 + 140.0 * math.exp(-t / 0.02)) / RATE
        k = state["knock"]
        knock = (math.sin(k) + 0.4 * math.sin(2.7 * k + 1.0)) * math.exp(-t / 0.07)
        click = 0.4 * math.sin(TWO_PI * 1250.0 * t) * math.exp(-t / 0.012)
        return (thud + thump + knock + click) * envelope(t, seconds, 0.001, 0.06)
    return effect("lock", seconds, sample)


def line_clear_sound():
    # A bright rising run, E major up to the next octave, whose top note rings on. Each note
    # hands over to the next in a short cross-fade, so that one note sounds at a time and the
    # figure keeps its level to the end: loud for its peak, with room for the gains of bigger
    # clears.
    seconds = 0.62
    notes = [88, 92, 95, 100]
    step = 0.065
    handover = 0.006
    # Whole harmonics at phases that keep the tone's crest low: the peaks do not line up.
    partials = [(1, 1.0, 0.0), (2, 0.5, 5 * math.pi / 8), (3, 0.3, math.pi / 4), (4, 0.15, 3 * math.pi / 8)]
    def sample(t):
        total = 0.0
        for index, note in enumerate(notes):
            u = t - index * step
            if u < 0:
                continue
            # The first note strikes at once; the others come in over the hand-over.
            level = min(1.0, u / (0.0015 if index == 0 else handover))
            if index < len(notes) - 1:
                level *= min(1.0, max(0.0, (step + handover - u) / handover))
            if level == 0.0:
                continue
            f = midi_hz(note)
            tone = sum(a * math.sin(TWO_PI * f * k * u + phase) for k, a, phase in partials)
            total += tone * level * (0.8 + 0.2 * math.exp(-u / 0.04))
        return total * envelope(t, seconds, 0.001, 0.2)
    return effect("line_clear", seconds, sample)


def hold_then_decay(t, hold, decay):
    """Full level for hold seconds, then an exponential fall with the time constant decay."""
    return 1.0 if t < hold else math.exp(-(t - hold) / decay)


def main():
    out = sys.argv[1]
    clips = {
        "music": music,
        "move": move_sound,
        "rotate": rotate_sound,
        "line_clear": line_clear_sound,
        "lock": lock_sound,
    }
    for name, make in clips.items():
        make().write(f"{out}/{name}.wav")


if __name__ == "__main__":
    main()
