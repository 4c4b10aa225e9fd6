"""Judges the engine, with the tables that it was built with, on the recordings that no model has heard."""

import numpy as np
import scipy.fft

from . import listener, scenes
from .corpus import CLASSES, EFFECTS, MUSIC, NOISE, RATE, SPEECH
from .synthesis import amplitude, normalised

CLIP_SECONDS = 12
SETTLING_SECONDS = 2
CLIPS_PER_GROUP = 60
FRAMES = CLIP_SECONDS * RATE


def as_recorded(random, recordings):
    """Whole recordings end to end, with their own pauses."""
    pieces = []
    while sum(map(len, pieces)) < FRAMES:
        pieces.append(scenes.choose(random, recordings).samples()[:FRAMES, 0])
    return np.concatenate(pieces)[:FRAMES]


def stretch(random, recordings):
    samples = scenes.choose(random, recordings).samples()
    start = random.integers(len(samples) - FRAMES)
    return samples[start : start + FRAMES].T


def clip(random, kind, recordings, rate):
    """Stereo, at a level from -40 to -15 dB and otherwise untouched."""
    if kind == NOISE:
        spectrum = scenes.synthesis.noise_spectrum(random, FRAMES) * (np.arange(FRAMES // 2 + 1) > 20 * CLIP_SECONDS)
    else:
        spectrum = scipy.fft.rfft(np.float32((stretch if kind == MUSIC else as_recorded)(random, recordings)))
    audio = scipy.fft.irfft(spectrum[..., : CLIP_SECONDS * rate // 2 + 1])
    return np.broadcast_to(normalised(audio) * amplitude(random.uniform(-40, -15)), (2, CLIP_SECONDS * rate))


def judge(kind, recordings, rate):
    """The share of blocks that are steered the right way, then the share given to each class."""
    random = np.random.default_rng(1)
    settled = SETTLING_SECONDS * rate // listener.BLOCK
    shares = []
    for _ in range(CLIPS_PER_GROUP):
        hearing = listener.listen(clip(random, kind, recordings, rate), rate)
        dialog, surround = hearing.steering[settled:, [listener.DIALOG, listener.SURROUND]].T
        right = dialog > surround if kind == SPEECH else surround > dialog
        classes = hearing.classes[settled:]
        shares.append([right.mean(), *(np.mean(classes == listener.CLASS_IDS[name]) for name in CLASSES)])
    return np.mean(shares, axis=0)


def report(pool, held_out, rates):
    """Prints the tables of docs/classifier.md."""
    groups = [(kind, *group) for kind in (SPEECH, MUSIC, EFFECTS) for group in held_out[kind].items()]
    groups.append((NOISE, "synthetic", None))
    jobs = [(kind, recordings, rate) for kind, _, recordings in groups for rate in rates]
    percent = 100 * np.reshape(pool.starmap(judge, jobs), (len(groups), len(rates), -1))
    kinds = np.array([kind for kind, _, _ in groups])

    def row(name, values):
        print("|", " | ".join((name, *(f"{value:.1f}" for value in values))), "|")

    print("| steered right, % |", " | ".join(f"{rate} Hz" for rate in rates), "|")
    for wanted in SPEECH, MUSIC:
        for (kind, name, _), values in zip(groups, percent):
            if kind == wanted:
                row(name, values[:, 0])
        row(f"all {wanted}", percent[kinds == wanted, :, 0].mean(axis=0))
    print("\n| called, % |", " | ".join(CLASSES), "|")
    for kind in CLASSES:
        row(kind, percent[kinds == kind, :, 1:].mean(axis=(0, 1)))
