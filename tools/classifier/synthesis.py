"""Sound made from nothing: steady noise, ambience, and the kinds of music that the recordings are short of.

The recorded music is orchestral and electronic, and mostly legato. What resembles speech most is missing
from it: bare drums, short notes with rests between them, and a singing voice.
"""

import numpy as np
import scipy.fft
import scipy.signal

from .corpus import RATE

TABLE = 2048
SCALES = ((0, 2, 4, 5, 7, 9, 11), (0, 2, 3, 5, 7, 8, 10), (0, 3, 5, 7, 10))


def log_uniform(random, low, high):
    return float(np.exp(random.uniform(np.log(low), np.log(high))))


def amplitude(db):
    return 10 ** (db / 20)


def normalised(signal):
    return (signal / (np.sqrt(np.mean(np.square(np.abs(signal)))) + 1e-20)).astype(signal.dtype)


def white(random, frames):
    return random.standard_normal(frames, dtype=np.float32)


def seconds(frames):
    return np.arange(frames, dtype=np.float32) / RATE


def noise_spectrum(random, frames):
    """The spectrum of noise of any colour from a rumble to blue, at times with mains hum or a fan's whine."""
    bins = frames // 2 + 1
    hz = np.arange(bins, dtype=np.float32) * (RATE / frames)
    colour = np.maximum(hz, log_uniform(random, 10, 300)) ** np.float32(random.uniform(-1.8, 0.4))
    spectrum = normalised(white(random, 2 * bins).view(np.complex64) * colour)
    if random.random() < 0.35:
        fundamental = random.choice((50, 60, 100, 120, log_uniform(random, 80, 400)))
        orders = np.arange(1, random.integers(2, 25))
        lines = orders ** -random.uniform(0.5, 2) * random.random(len(orders))
        lines = lines * np.exp(2j * np.pi * random.random(len(orders))) / np.linalg.norm(lines)
        height = np.sqrt(bins) * amplitude(random.uniform(-20, 15))
        spectrum[np.round(orders * fundamental * frames / RATE).astype(int)] += height * lines
    return normalised(spectrum)


def ambience(random, frames):
    """Noise that swells like wind or surf, or comes in bursts at no fixed beat, like rain, steps or debris."""
    time = seconds(frames)
    layers = []
    for _ in range(random.integers(1, 4)):
        if random.random() < 0.5:
            knots = np.arange(0, time[-1] + 1, log_uniform(random, 0.1, 0.7))
            gain = amplitude(np.interp(time, knots, random.normal(0, random.uniform(4, 10), len(knots))))
        else:
            gain, count = np.zeros(frames), int(log_uniform(random, 1.5, 40) * time[-1])
            gain[random.integers(frames, size=count)] = amplitude(random.normal(0, 6, count))
            gain = scipy.signal.lfilter([1], [1, -np.exp(-1 / (RATE * log_uniform(random, 0.004, 0.4)))], gain)
        centre = log_uniform(random, 100, 6000)
        band = scipy.signal.butter(1, (centre / 2, centre * log_uniform(random, 0.6, 3)), "band", fs=RATE)
        layers.append(normalised(scipy.signal.lfilter(*band, white(random, frames) * gain)))
    return np.float32(sum(layers))


def drum(random, kind):
    time = seconds(RATE // 2)
    if kind == "skin":
        hz = log_uniform(random, 45, 220) * (1 + random.uniform(0, 2) * np.exp(-time / 0.02))
        sound = np.sin(2 * np.pi * np.cumsum(hz) / RATE) + white(random, len(time)) * np.exp(-time / 0.004) / 4
        return sound * np.exp(-time / log_uniform(random, 0.03, 0.2))
    edges = {"snare": (log_uniform(random, 150, 1000), log_uniform(random, 3000, 12000)), "cymbal": (4000, 16000)}
    sound = scipy.signal.lfilter(*scipy.signal.butter(1, edges[kind], "band", fs=RATE), white(random, len(time)))
    return sound * np.exp(-time / log_uniform(random, 0.015, 0.15)) * random.uniform(0.1, 0.8)


def add_at(track, start, sound):
    room = track[start : start + len(sound)]
    room += sound[: len(room)]


def drums(random, frames, step):
    track = np.zeros(frames, np.float32)
    for kind in ("skin", "snare", "cymbal", *random.choice(("skin", "snare", "cymbal"), random.integers(2))):
        sound = drum(random, kind)
        density = random.uniform(0.15, 0.9 if kind == "cymbal" else 0.5)
        pattern = (random.random(8) < density) * random.uniform(0.5, 1, 8)
        pattern[random.integers(8)] = 1
        for beat, start in enumerate(range(0, frames, step)):
            if pattern[beat % 8]:
                add_at(track, start, sound * pattern[beat % 8])
    return normalised(track)


def wave_table(random, hz, formants=()):
    """One period of a tone at `hz`: a pulse, a string or a reed, or with formants a vowel."""
    orders = np.arange(1, min(int(14000 / hz), TABLE // 2 - 1) + 1)
    shape = np.abs(np.sin(np.pi * orders * random.uniform(0.1, 0.5))) if random.random() < 0.5 else 1
    slope = random.uniform(0.7, 2.2 if len(formants) else 3.2)
    partials = shape * orders**-slope * amplitude(random.normal(0, 3, len(orders)))
    for centre in formants:
        ratio = orders * hz / centre
        partials = partials * (1 + 8 / np.hypot(1, 8 * (ratio - 1 / ratio)))
    return normalised(scipy.fft.irfft(np.append(0, 1j * partials), TABLE)).astype(np.float32)


def play(table, hz):
    """The table at a frequency that is given per frame."""
    return table[(np.cumsum(hz * (TABLE / RATE), dtype=np.float64)).astype(np.int64) % TABLE]


def instrument(random, frames, step, notes, voices):
    """A line of notes or chords that are struck and die away, or are held; some sound on, some are cut short."""
    track = np.zeros(frames, np.float32)
    bright, dark = (wave_table(random, notes[-1] * narrowing) for narrowing in (1, 3))
    decay, attack = log_uniform(random, 0.08, 3), log_uniform(random, 0.002, 0.1)
    gate, rests = log_uniform(random, 0.4, 2), random.uniform(0, 0.4)
    release, bend = log_uniform(random, 0.01, 0.1), random.choice((0, 0, 0, 0.06, 0.12))
    lengths = random.choice((1, 1, 2, 2, 3, 4, 8), 3)
    start = 0
    while start < frames:
        length = int(random.choice(lengths)) * step
        if start == 0 or random.random() > rests:
            time = seconds(min(int(length * gate), frames - start))
            envelope = np.minimum(np.minimum(time / attack, (time[-1] - time) / release), 1) * np.exp(-time / decay)
            brightness = np.exp(-2 * time / decay)
            for hz in random.choice(notes, voices):
                pitch = hz * (1 - bend * np.exp(-time / 0.06))
                tone = play(bright, pitch) * brightness + play(dark, pitch) * (1 - brightness)
                add_at(track, start, tone * envelope * random.uniform(0.5, 1))
        start += length
    return normalised(track)


def singer(random, frames, step, notes):
    """Vowels on held notes, with glides and vibrato, and consonants between them."""
    track = np.zeros(frames, np.float32)
    start, previous = 0, notes[0]
    while start < frames:
        time = seconds(int(random.choice((2, 2, 3, 4, 6, 8))) * step)
        hz = random.choice(notes)
        if start == 0 or random.random() > 0.2:
            formants = random.uniform((300, 900, 2300), (850, 2300, 3400))
            vibrato = random.uniform(0, 0.04) * np.minimum(time / 0.3, 1) * np.sin(2 * np.pi * 5.5 * time)
            pitch = (hz + (previous - hz) * np.exp(-time / 0.03)) * (1 + vibrato)
            envelope = np.minimum(np.minimum(time, time[-1] - time) / random.uniform(0.02, 0.1), 1)
            add_at(track, start, play(wave_table(random, hz, formants), pitch) * envelope * random.uniform(0.5, 1))
            add_at(track, start, np.diff(white(random, 2400)) * np.hanning(2399) * random.uniform(0, 0.3) ** 2)
        start, previous = start + len(time), hz
    return normalised(track)


class Band:
    """Players who agree on a tempo and a key."""

    def __init__(self, random, frames):
        self.random, self.frames = random, frames
        self.step = int(RATE * log_uniform(random, 0.09, 0.25))
        self.root = log_uniform(random, 41, 82)
        self.scale = np.array(SCALES[random.integers(len(SCALES))])

    def notes(self, octave):
        return self.root * 2 ** (octave + self.scale / 12)

    def part(self, name):
        setting = self.random, self.frames, self.step
        if name == "drums":
            return drums(*setting)
        if name == "singer":
            return singer(*setting, self.notes(self.random.integers(1, 4)))
        lowest, highest, voices = {"bass": (0, 1, 1), "chords": (1, 3, 4), "melody": (2, 4, 1)}[name]
        return instrument(*setting, self.notes(self.random.integers(lowest, highest + 1)), voices)

    def gate(self):
        """A gain that chops held music into notes."""
        steps = np.arange(self.frames, dtype=np.float32) / (self.step * self.random.choice((1, 1, 2, 3)))
        accents = np.float32(np.append(1, self.random.uniform(-0.3, 1.3, 7).clip(0, 1)))[steps.astype(int) % 8]
        phase = steps % 1
        edges = np.minimum(np.minimum(phase, 1 - phase) * log_uniform(self.random, 5, 40), 1)
        notes = accents * edges * np.exp(-phase * self.random.uniform(0, 2) ** 2)
        return notes + amplitude(-self.random.uniform(10, 40))

    def piece(self):
        count = self.random.choice((1, 2, 2, 3, 3, 4))
        names = list(self.random.choice(("drums", "bass", "chords", "melody"), count, False, (0.33, 0.22, 0.27, 0.18)))
        if self.random.random() < 0.25:
            names.append("singer")
        mix = normalised(sum(self.part(name) * amplitude(self.random.uniform(-10, 0)) for name in names))
        return np.tanh(mix * log_uniform(self.random, 0.3, 3)) if self.random.random() < 0.25 else mix
