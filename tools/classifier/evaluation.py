"""Judges the engine, with the tables that it was built with, on the recordings that no model has heard."""

import numpy as np
import scipy.fft
import scipy.signal

from . import listener, scenes
from .corpus import CLASSES, EFFECTS, MUSIC, NOISE, RATE, SPEECH
from .synthesis import amplitude, normalised

CLIP_SECONDS = 12
SETTLING_SECONDS = 2
CLIPS_PER_GROUP = 60
CHANGES = 100
FULL_DIALOG_AMOUNT = 16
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


def presence_db(signal, rate):
    """The level from 1 to 4 kHz, where the dialog enhancer works."""
    hz = scipy.fft.rfftfreq(len(signal), 1 / rate)
    spectrum = scipy.fft.rfft(signal * scipy.signal.windows.tukey(len(signal), 0.02))
    return 20 * np.log10(np.linalg.norm(spectrum[(hz > 1000) & (hz < 4000)]))


def judge_clip(kind, audio, rate):
    settled = SETTLING_SECONDS * rate // listener.BLOCK
    hearing = listener.listen(audio, rate)
    leveler, dialog, surround = hearing.steering[settled:, [listener.LEVELER, listener.DIALOG, listener.SURROUND]].T
    figures = {name: 100 * np.mean(hearing.classes[settled:] == listener.CLASS_IDS[name]) for name in CLASSES}
    figures.update(leveler=leveler.mean(), dialog=dialog.mean(), surround=surround.mean())
    figures["right"] = 100 * np.mean(dialog > surround if kind == SPEECH else surround > dialog)

    # The enhancer's background floor takes seconds to rise to the programme.
    outputs = listener.listen(audio, rate, FULL_DIALOG_AMOUNT).output, hearing.output
    enhanced, plain = (presence_db(output[len(output) // 2 :], rate) for output in outputs)
    figures["boost, dB"] = enhanced - plain
    return figures


def judge(kind, recordings, rate):
    random = np.random.default_rng(1)
    return [judge_clip(kind, clip(random, kind, recordings, rate), rate) for _ in range(CLIPS_PER_GROUP)]


def change_delays(held_out, rate):
    """Seconds from a cut between music and speech until the dialog value leads for a second on end."""
    random = np.random.default_rng(2)
    second = rate // listener.BLOCK
    cut = 3 * second
    delays = []
    for _ in range(CHANGES):
        music = clip(random, MUSIC, scenes.choose_group(random, held_out[MUSIC]), rate)
        speech = clip(random, SPEECH, scenes.choose_group(random, held_out[SPEECH]), rate)
        steering = listener.listen(np.hstack((music[:, : cut * listener.BLOCK], speech)), rate).steering
        leads = steering[cut:, listener.DIALOG] > steering[cut:, listener.SURROUND]
        lasts = np.lib.stride_tricks.sliding_window_view(leads, second).all(axis=1)
        delays.append(np.append(lasts, True).argmax() * listener.BLOCK / rate)
    return delays


def print_table(head, rows, digits=1):
    print("\n|", " | ".join(head), "|\n" + "|---" * len(head) + "|")
    for name, values in rows:
        print("|", " | ".join((name, *(f"{value:.{digits}f}" for value in values))), "|")


def report(pool, held_out, rates):
    """Prints the tables of docs/classifier.md."""
    groups = {(kind, name): recordings for kind in CLASSES for name, recordings in held_out[kind].items()}
    groups[NOISE, "synthetic"] = None
    jobs = {(kind, name, rate): (kind, groups[kind, name], rate) for kind, name in groups for rate in rates}
    clips = dict(zip(jobs, pool.starmap(judge, jobs.values(), chunksize=1)))

    def mean(figure, *wanted):
        return np.mean([each[figure] for job in clips if set(wanted) <= set(job) for each in clips[job]])

    at_rates = [f"{rate / 1000:g} kHz" for rate in rates]
    rows = []
    for kind in SPEECH, MUSIC:
        rows += [(name, [mean("right", kind, name, rate) for rate in rates]) for name in held_out[kind]]
        rows.append((f"**all {kind}**", [mean("right", kind, rate) for rate in rates]))
    print_table(("blocks steered right, %", *at_rates), rows)

    steered = "leveler", "dialog", "surround", "boost, dB"
    for title, figures, digits in ("blocks called, %", CLASSES, 1), ("mean value", steered, 2):
        print_table((title, *figures), [(kind, [mean(each, kind) for each in figures]) for kind in CLASSES], digits)

    delays = pool.starmap(change_delays, [(held_out, rate) for rate in rates])
    rows = zip(("median", "95th percentile", "longest"), np.percentile(delays, (50, 95, 100), axis=1))
    print_table(("from music to speech, s", *at_rates), rows, 2)
