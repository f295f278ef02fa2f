"""Loudness as the ear weighs it, shared by synth_clips.py (which levels the clips by it) and
clip_levels.py (which checks their balance by it).

K-weighting is the pre-filter of ITU-R BS.1770 (the loudness meters' standard): a high shelf of
+4 dB above about 1.7 kHz for the head, and a high pass near 38 Hz; a sound measured through it
is compared as loud as it is heard. The speaker band (200 Hz to 5 kHz, what a laptop's speakers
give) tells what is left of a sound on small speakers.
"""
import math

RATE = 44100


def biquad(coefficients, xs):
    (b0, b1, b2), (a1, a2) = coefficients
    x1 = x2 = y1 = y2 = 0.0
    out = [0.0] * len(xs)
    for i, x in enumerate(xs):
        y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1 = x1, x
        y2, y1 = y1, y
        out[i] = y
    return out


def k_weighting(rate=RATE):
    """BS.1770's two stages for any rate: the analogue prototypes, bilinear-transformed (at
    48 kHz they are the standard's published coefficients)."""
    f0, gain_db, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = math.tan(math.pi * f0 / rate)
    vh = 10.0 ** (gain_db / 20.0)
    vb = vh ** 0.4996667741545416
    a0 = 1.0 + k / q + k * k
    shelf = ((vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0), \
            (2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0)
    f0, q = 38.13547087602444, 0.5003270373238773
    k = math.tan(math.pi * f0 / rate)
    a0 = 1.0 + k / q + k * k
    high_pass = (1.0, -2.0, 1.0), (2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0)
    return [shelf, high_pass]


def butterworth(kind, f0, rate=RATE):
    """A second-order Butterworth high or low pass (the audio cookbook's biquads)."""
    w = 2.0 * math.pi * f0 / rate
    alpha = math.sin(w) / (2.0 * math.sqrt(0.5))
    cos_w = math.cos(w)
    a0 = 1.0 + alpha
    if kind == "high":
        b = ((1.0 + cos_w) / 2.0, -(1.0 + cos_w), (1.0 + cos_w) / 2.0)
    else:
        b = ((1.0 - cos_w) / 2.0, 1.0 - cos_w, (1.0 - cos_w) / 2.0)
    return tuple(x / a0 for x in b), (-2.0 * cos_w / a0, (1.0 - alpha) / a0)


def speaker_band(rate=RATE):
    """200 Hz to 5 kHz, 24 dB an octave on either side."""
    return [butterworth("high", 200.0, rate)] * 2 + [butterworth("low", 5000.0, rate)] * 2


def filtered(stages, xs):
    for stage in stages:
        xs = biquad(stage, xs)
    return xs


def rms_db(channels, stages, first, last, full_scale=1.0):
    """RMS in dB against full scale of the channels through the stages, over frames first to
    last (the filters run from the clip's start, so they have settled by then)."""
    total = 0.0
    count = 0
    for xs in channels:
        ys = filtered(stages, xs[:last])[first:last]
        total += sum(y * y for y in ys)
        count += len(ys)
    rms = math.sqrt(total / count) if count else 0.0
    return 20.0 * math.log10(rms / full_scale) if rms > 0 else -math.inf
