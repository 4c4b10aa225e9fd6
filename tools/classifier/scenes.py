"""Makes labelled scenes from the recordings.

Every class passes through the same random changes of speed, room, tone, bandwidth, dynamics, level and channel
layout, so that none of those tells the classes apart. A scene is put together as a spectrum, from which one
inverse transform gives it at any rate.
"""

import dataclasses

import numpy as np
import scipy.fft
import scipy.ndimage

from . import synthesis
from .corpus import EFFECTS, MUSIC, NOISE, RATE, SPEECH
from .synthesis import amplitude, log_uniform, normalised

SECONDS = 4
FRAMES = SECONDS * RATE
HZ = np.arange(FRAMES // 2 + 1, dtype=np.float32) / SECONDS
OCTAVES = np.log2(np.maximum(HZ, 20) / 1000)
STEP = RATE // 100  # of an envelope

SHARES = {SPEECH: 0.36, MUSIC: 0.46, NOISE: 0.06, EFFECTS: 0.12}


@dataclasses.dataclass
class Scene:
    kind: str
    spectrum: np.ndarray
    active: np.ndarray  # per STEP: whether what the scene is labelled as sounds
    layout: tuple = (1,)  # the gain of each channel
    is_conversation: bool = False

    def audio(self, rate):
        signal = scipy.fft.irfft(self.spectrum[: SECONDS * rate // 2 + 1]) * (rate / RATE)
        return np.outer(np.float32(self.layout), signal)


def envelope(signal):
    return np.sqrt(np.mean(np.square(signal[: len(signal) // STEP * STEP].reshape(-1, STEP)), axis=1))


def is_sounding(signal, range_db):
    levels = envelope(signal)
    return levels > levels.max(initial=0) * amplitude(-range_db)


def choose_group(random, groups):
    """Large groups come up more often than small ones, though far from in proportion."""
    weights = np.sqrt([len(recordings) for recordings in groups.values()])
    return list(groups.values())[random.choice(len(weights), p=weights / weights.sum())]


def choose(random, recordings):
    return recordings[random.integers(len(recordings))]


def sequence(random, recordings, frames, longest_gap):
    """Short recordings one after another, without their own leading and trailing silence."""
    pieces, length = [], 0
    trim_db = random.uniform(20, 45)
    while length < frames:
        samples = choose(random, recordings).samples()[:, 0]
        start = random.integers(max(len(samples) - frames, 0) + 1)
        piece = samples[start : start + frames].astype(np.float32)
        sounding = np.flatnonzero(is_sounding(piece, trim_db))
        if len(sounding):
            piece = normalised(piece[sounding[0] * STEP : (sounding[-1] + 1) * STEP])
            gap = np.zeros(int(random.uniform(0, longest_gap) * RATE), np.float32)
            pieces += [piece * amplitude(random.uniform(-3, 3)), gap]
            length += len(piece) + len(gap)
    start = random.integers(length - frames + 1)
    return np.concatenate(pieces)[start : start + frames]


def excerpt(random, recordings, frames):
    """A stretch of music that is no silent lead-in, from anywhere between its channels."""
    while True:
        samples = choose(random, recordings).samples()
        if len(samples) > frames * random.uniform(1, 10):
            start = random.integers(len(samples) - frames)
            pan = np.float32(random.choice((0, 0.5, 0.5, 1)))
            piece = samples[start : start + frames, 0] * pan + samples[start : start + frames, 1] * (1 - pan)
            if np.median(envelope(piece)) > 30:
                return piece.astype(np.float32)


def spectrum_of(signal):
    """The spectrum of a signal played so fast or so slowly that it lasts one scene."""
    spectrum = scipy.fft.rfft(signal)[: len(HZ)]
    return normalised(np.pad(spectrum, (0, len(HZ) - len(spectrum))))


def frames_at_some_speed(random, slowest, fastest):
    return scipy.fft.next_fast_len(int(FRAMES * log_uniform(random, slowest, fastest)), real=True)


def extend_bandwidth(random, spectrum, bandwidth):
    """Fills the top of a band-limited voice with fading copies of its highest 3 kHz."""
    edge, width = int(bandwidth * SECONDS), 3000 * SECONDS
    fade = amplitude(-random.uniform(1, 9))
    for start in range(edge, len(HZ), width):
        room = spectrum[start : start + width]
        room += spectrum[start - width : start - width + len(room)] * fade


def recorded(random, groups, longest_gap, speeds):
    """The spectrum of a sequence of one voice or of effects, and when it sounds."""
    recordings = choose_group(random, groups)
    signal = sequence(random, recordings, frames_at_some_speed(random, *speeds), longest_gap)
    spectrum = spectrum_of(signal)
    if recordings[0].bandwidth < RATE / 2:
        extend_bandwidth(random, spectrum, recordings[0].bandwidth * len(signal) / FRAMES)
    active = is_sounding(signal, 25)
    return spectrum, active[np.linspace(0, len(active) - 1, FRAMES // STEP).astype(int)]


def voice(random, corpus):
    return recorded(random, corpus[SPEECH], log_uniform(random, 0.03, 3), (0.78, 1.25))


def effects(random, corpus):
    if random.random() < 0.25:
        signal = synthesis.ambience(random, FRAMES)
        return spectrum_of(signal), is_sounding(signal, 35)
    return recorded(random, corpus[EFFECTS], log_uniform(random, 0.02, 1), (0.5, 1.8))


def recorded_music(random, corpus):
    frames = frames_at_some_speed(random, 0.7, 2)
    return spectrum_of(excerpt(random, choose_group(random, corpus[MUSIC]), frames))


def music(random, corpus):
    band = synthesis.Band(random, FRAMES)
    if random.random() < 0.3:
        return spectrum_of(band.piece())
    spectrum = recorded_music(random, corpus)
    if random.random() < 0.2:
        spectrum = spectrum_of(scipy.fft.irfft(spectrum) * band.gate())
    if random.random() < 0.35:
        part = band.part(random.choice(("drums", "drums", "drums", "singer", "singer", "bass", "chords", "melody")))
        spectrum += spectrum_of(part) * amplitude(random.uniform(-10, 8))
    return normalised(spectrum)


def noise(random):
    return synthesis.noise_spectrum(random, FRAMES)


def content(random, corpus, kind):
    scene = Scene(kind, None, np.ones(FRAMES // STEP, bool))
    if kind == SPEECH:
        scene.spectrum, scene.active = voice(random, corpus)
        behind = random.choice(("nothing", "noise", "voice", "music", "effects"), p=(0.48, 0.2, 0.04, 0.24, 0.04))
        scene.is_conversation = behind not in ("music", "effects")
        if behind != "nothing":
            makers = {
                "noise": lambda: noise(random),
                "voice": lambda: voice(random, corpus)[0],
                "music": lambda: music(random, corpus),
                "effects": lambda: effects(random, corpus)[0],
            }
            scene.spectrum += makers[behind]() * amplitude(-random.uniform(10, 28))
    elif kind == MUSIC:
        scene.spectrum = music(random, corpus)
        if random.random() < 0.08:
            scene.spectrum += voice(random, corpus)[0] * amplitude(-random.uniform(4, 14))
    elif kind == EFFECTS:
        scene.spectrum, scene.active = effects(random, corpus)
    else:
        scene.spectrum = noise(random)
    if random.random() < 0.5:
        scene.spectrum += noise(random) * amplitude(-random.uniform(25, 65))
    return scene


def room(random):
    decay = log_uniform(random, 0.15, 2)
    time = synthesis.seconds(int(decay * RATE))
    tail = synthesis.white(random, len(time)) * amplitude(-60 * time / decay) * (time > 0.004)
    reflections = normalised(scipy.fft.rfft(tail, FRAMES)) / np.hypot(1, HZ / log_uniform(random, 2000, 12000))
    return 1 + reflections * amplitude(random.uniform(-18, 4))


def tone(random):
    """A tilt, broad bumps, and the limits of a small loudspeaker, a telephone or a codec."""
    knots = np.arange(-6, 6)
    db = random.normal(0, 1.8) * knots + random.normal(0, 3, len(knots))
    gain = amplitude(np.interp(OCTAVES, knots, db).astype(np.float32))
    if random.random() < 0.5:
        gain /= np.hypot(1, (log_uniform(random, 30, 350) / np.maximum(HZ, 1)) ** 2)
    if random.random() < 0.55:
        cutoff = random.choice((3700, 7500, 10500, 16000, log_uniform(random, 3400, 16000)))
        gain *= np.clip((1.06 * cutoff - HZ) / (0.12 * cutoff), 0, 1)
    return gain


def compressed(random, spectrum):
    signal = scipy.fft.irfft(spectrum)
    levels = scipy.ndimage.maximum_filter1d(envelope(signal), random.integers(2, 15))
    levels = scipy.ndimage.uniform_filter1d(levels, 3)
    gains = np.maximum(levels / levels.max(), amplitude(-random.uniform(10, 30))) ** -random.uniform(0.3, 0.8)
    gains = np.interp(np.arange(FRAMES) / STEP - 0.5, np.arange(len(gains)), gains)
    return scipy.fft.rfft(signal * gains.astype(np.float32))


def make(random, corpus):
    kind = random.choice(list(SHARES), p=list(SHARES.values()))
    scene = content(random, corpus, kind)
    if random.random() < 0.4:
        scene.spectrum *= room(random)
    if random.random() < 0.25:
        scene.spectrum = compressed(random, scene.spectrum)

    # Noise goes on down to dither and to digital silence, which thus count as noise.
    level = amplitude(random.uniform(-55, -10))
    if kind == NOISE and random.random() < 0.3:
        level = random.choice((0, amplitude(random.uniform(-150, -55))))
    scene.spectrum = normalised(scene.spectrum * tone(random)) * np.float32(level * np.sqrt(FRAMES))

    left, right, centre = random.uniform(0.3, 1, 3)
    layouts = (1,), (left, right), (left, right, centre, 0, 0, 0)
    scene.layout = layouts[random.choice(3, p=(0.7, 0.26, 0.04))]
    return scene
