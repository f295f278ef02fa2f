#!/usr/bin/env python3
"""Prints the levels of Kolvex's five clips and, with --check, fails when their balance is off.

Usage: clip_levels.py [--check] [folder with the .ogg clips, default: this script's folder]

Needs python3 and oggdec (vorbis-tools), which decodes each clip to a temporary WAV file.

Figures, both channels taken together, full scale being 32767:
  peak      the largest sample, dBFS
  RMS       over the clip's sounding part: from the first to the last sample that comes within
            40 dB of the clip's peak, dBFS
  loudness  the same, K-weighted (ITU-R BS.1770's pre-filter: how loud the ear finds it), dB
  band      the same in the band that laptop speakers give, 200 Hz to 5 kHz, dBFS
  centroid  the spectral centroid of the sounding part (left and right averaged, Hann-windowed
            frames of 2048 samples, magnitude-weighted), Hz: where the sound's brightness sits
  onset     from the first sample of the sounding part to the first sample at half the peak, ms:
            a sharp attack is a few milliseconds
For the music, the loop point where it starts again after its last sample, which falls on a bar
line: the loudness just before and just after it, and the quietest 10 ms near it, against the
same at the tune's other bar lines.
"""
import array
import cmath
import math
import os
import statistics
import subprocess
import sys
import tempfile
import wave

from loudness import k_weighting, rms_db, speaker_band

RATE = 44100
FULL_SCALE = 32767.0
CLIPS = ["music", "move", "rotate", "line_clear", "lock"]
# The four-row clear plays at this gain.
LOUDEST_CLEAR_GAIN = 7.0

SOUNDING_FLOOR_DB = -40.0
FRAME = 2048
MAX_FRAMES = 160
# The tune's bar: four beats at 120 a minute.
BAR = 2 * RATE


def db(x):
    return 20.0 * math.log10(x / FULL_SCALE) if x > 0 else -math.inf


def decode(path):
    """The clip's samples as a list of (left, right) pairs, decoded by oggdec."""
    with tempfile.TemporaryDirectory() as work:
        wav = os.path.join(work, "clip.wav")
        try:
            subprocess.run(["oggdec", "--quiet", "--output", wav, path], check=True)
        except FileNotFoundError:
            raise SystemExit("oggdec not found: it comes with vorbis-tools (scripts/setup.sh installs it)")
        with wave.open(wav, "rb") as w:
            if w.getnchannels() != 2 or w.getsampwidth() != 2 or w.getframerate() != RATE:
                raise SystemExit(f"{path}: not 16-bit stereo at {RATE} Hz")
            raw = w.readframes(w.getnframes())
    values = array.array("h", raw)
    if sys.byteorder != "little":
        values.byteswap()
    return list(zip(values[0::2], values[1::2]))


def fft(values):
    """In-place iterative radix-2 transform of a list of complex numbers (length a power of 2)."""
    n = len(values)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            values[i], values[j] = values[j], values[i]
    size = 2
    while size <= n:
        step = cmath.exp(-2j * math.pi / size)
        half = size // 2
        twiddles = [step ** k for k in range(half)]
        for start in range(0, n, size):
            for k in range(half):
                a = values[start + k]
                b = values[start + k + half] * twiddles[k]
                values[start + k] = a + b
                values[start + k + half] = a - b
        size *= 2
    return values


def centroid(mono):
    if len(mono) < FRAME:
        mono = mono + [0.0] * (FRAME - len(mono))
    window = [0.5 - 0.5 * math.cos(2.0 * math.pi * i / (FRAME - 1)) for i in range(FRAME)]
    starts = list(range(0, len(mono) - FRAME + 1, FRAME // 2))
    if len(starts) > MAX_FRAMES:
        starts = [starts[round(i * (len(starts) - 1) / (MAX_FRAMES - 1))] for i in range(MAX_FRAMES)]
    weighted = 0.0
    total = 0.0
    for start in starts:
        spectrum = fft([complex(mono[start + i] * window[i], 0.0) for i in range(FRAME)])
        for k in range(1, FRAME // 2):
            magnitude = abs(spectrum[k])
            weighted += magnitude * k * RATE / FRAME
            total += magnitude
    return weighted / total if total > 0 else 0.0


def rms_of(frames):
    if not frames:
        return 0.0
    return math.sqrt(sum(l * l + r * r for l, r in frames) / (2 * len(frames)))


def measure(frames):
    peak = max(max(abs(l), abs(r)) for l, r in frames)
    floor = peak * 10.0 ** (SOUNDING_FLOOR_DB / 20.0)
    loud = [i for i, (l, r) in enumerate(frames) if max(abs(l), abs(r)) >= floor]
    first, last = loud[0], loud[-1]
    sounding = frames[first:last + 1]
    half = next(i for i in range(first, last + 1) if max(abs(frames[i][0]), abs(frames[i][1])) >= peak / 2)
    channels = [[l / FULL_SCALE for l, _ in frames], [r / FULL_SCALE for _, r in frames]]
    return {
        "seconds": len(frames) / RATE,
        "peak": db(peak),
        "rms": db(rms_of(sounding)),
        "loudness": rms_db(channels, k_weighting(RATE), first, last + 1),
        "band": rms_db(channels, speaker_band(RATE), first, last + 1),
        "centroid": centroid([(l + r) / 2.0 for l, r in sounding]),
        "onset": (half - first) * 1000.0 / RATE,
    }


def around(frames, at):
    """Loudness around the frame at (taken round the loop): the 100 ms before, the 100 ms from
    it on, and the quietest 10 ms within 100 ms of it, all dBFS."""
    tenth = RATE // 100
    near = [frames[(at + i) % len(frames)] for i in range(-10 * tenth, 10 * tenth)]
    quietest = min(rms_of(near[i:i + tenth]) for i in range(0, len(near) - tenth + 1, tenth // 4))
    return db(rms_of(near[:10 * tenth])), db(rms_of(near[10 * tenth:])), db(quietest)


def seam(frames):
    """The loop point against the tune's other bar lines, which the loop point is one of."""
    before, after, quietest = around(frames, 0)
    bar_lines = [around(frames, at) for at in range(BAR, len(frames), BAR)]
    step = max(abs(frames[0][c] - frames[-1][c]) for c in range(2))
    steps = sorted(abs(frames[i + 1][c] - frames[i][c]) for i in range(0, len(frames) - 1, 7) for c in range(2))
    return {
        "before": before,
        "after": after,
        "quietest": quietest,
        "bars_before": statistics.median(b for b, _, _ in bar_lines),
        "bars_after": statistics.median(a for _, a, _ in bar_lines),
        "bars_quietest": statistics.median(q for _, _, q in bar_lines),
        "step": step,
        "median_step": steps[len(steps) // 2],
    }


def check(levels, music_seam):
    """The balance the game needs; each failure is one line."""
    lock = levels["lock"]
    clear = levels["line_clear"]
    failures = []

    def need(ok, text):
        if not ok:
            failures.append(text)

    # Loudness as the ear weighs it (K-weighted), not plain RMS: a low thud has much RMS and
    # little loudness.
    need(clear["loudness"] >= lock["loudness"] - 1.0, "a one-row clear is more than 1 dB quieter than a lock")
    need(clear["centroid"] >= 2.0 * lock["centroid"], "the clear is not clearly brighter than the lock (centroid below twice)")
    for name in ("move", "rotate"):
        need(levels[name]["loudness"] >= lock["loudness"] - 6.0, f"{name} is more than 6 dB below the lock")
    need(levels["music"]["loudness"] <= lock["loudness"] - 3.0, "the music is less than 3 dB below the lock")
    # On laptop speakers too the lock is heard over the music: its knock, not its thud.
    need(lock["band"] >= levels["music"]["band"] + 3.0,
         "between 200 Hz and 5 kHz the lock is less than 3 dB over the music")
    # The output limiter takes care of the loud moments, so nothing is turned down for them:
    # the music sits at most 6 dB under the lock, and the lock is no quieter than -22 dB.
    need(levels["music"]["loudness"] >= lock["loudness"] - 6.0, "the music is more than 6 dB below the lock")
    need(lock["loudness"] >= -22.0, "the lock is quieter than -22 dB")
    # Every clip on its own at gain 1 stays well below the limiter's threshold (-1 dBFS), so it
    # plays untouched.
    for name, figures in levels.items():
        need(figures["peak"] < -3.0, f"{name} peaks at or above -3 dBFS")
    for name in ("move", "rotate", "line_clear", "lock"):
        need(levels[name]["seconds"] < 1.0, f"{name} lasts a second or more")
    need(music_seam["before"] >= music_seam["bars_before"] - 3.0,
         "the music's last 100 ms are more than 3 dB quieter than the end of its other bars")
    need(music_seam["quietest"] >= music_seam["bars_quietest"] - 3.0,
         "the music goes more than 3 dB quieter at its loop point than at its other bar lines")
    need(music_seam["quietest"] >= levels["music"]["rms"] - 15.0,
         "the music goes more than 15 dB under its own level at its loop point")
    need(music_seam["step"] <= music_seam["median_step"], "the music jumps at its loop point")
    return failures


def main():
    args = sys.argv[1:]
    checking = "--check" in args
    args = [a for a in args if a != "--check"]
    folder = args[0] if args else os.path.dirname(os.path.abspath(__file__))

    decoded = {name: decode(os.path.join(folder, f"{name}.ogg")) for name in CLIPS}
    levels = {name: measure(frames) for name, frames in decoded.items()}

    print(f"{'clip':<12}{'length s':>9}{'peak dBFS':>11}{'RMS dBFS':>10}{'loudness dB':>13}{'band dBFS':>11}"
          f"{'centroid Hz':>13}{'onset ms':>10}")
    for name in CLIPS:
        f = levels[name]
        print(f"{name:<12}{f['seconds']:>9.3f}{f['peak']:>11.1f}{f['rms']:>10.1f}{f['loudness']:>13.1f}{f['band']:>11.1f}"
              f"{f['centroid']:>13.0f}{f['onset']:>10.1f}")
    gain_db = 20.0 * math.log10(LOUDEST_CLEAR_GAIN)
    clear = levels["line_clear"]
    print(f"line clear at gain {LOUDEST_CLEAR_GAIN:g}: peak {clear['peak'] + gain_db:+.1f} dBFS, "
          f"RMS {clear['rms'] + gain_db:+.1f} dBFS before the output limiter")
    lock = levels["lock"]
    print("against the lock, K-weighted: "
          + ", ".join(f"{name} {levels[name]['loudness'] - lock['loudness']:+.1f} dB" for name in CLIPS if name != "lock")
          + f"; 200 Hz - 5 kHz: the lock over the music {lock['band'] - levels['music']['band']:+.1f} dB")

    music_seam = seam(decoded["music"])
    print(f"music loop point: 100 ms before {music_seam['before']:.1f} dBFS, 100 ms after {music_seam['after']:.1f} dBFS, "
          f"quietest 10 ms within 100 ms {music_seam['quietest']:.1f} dBFS; the other bar lines: "
          f"{music_seam['bars_before']:.1f}, {music_seam['bars_after']:.1f}, {music_seam['bars_quietest']:.1f} dBFS (medians); "
          f"step across it {music_seam['step']} (median step {music_seam['median_step']})")

    if checking:
        failures = check(levels, music_seam)
        for failure in failures:
            print(f"FAIL: {failure}")
        if failures:
            sys.exit(1)
        print("balance ok")


if __name__ == "__main__":
    main()
