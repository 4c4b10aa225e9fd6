#!/usr/bin/python3
"""Measures the tone of the binaural renderer and the crosstalk canceller together, in the running engine, and
writes the gains that even it out. Run it again after renderer_tuning.py."""

import numpy as np
import scipy.signal

from common import BASE_RATES, braces, float_literal, write_source
from engine import Engine
from renderer_tuning import read_resource
from tuning.geometry import bin_frequencies

MODE_STEREO_SPEAKERS = 12
SPEAKER_ANGLES = (6, 10, 15, 20)  # one table serves them all
CORRELATION = 0.75  # between left and right: most of a stereo mix lies in its middle
SMOOTHING_OCTAVES = 0.25  # the standard deviation of a window over log frequency
GAIN_RANGE = (0.69, 1.35)
FRAMES = 2**18

# The ends of the range are voiced, not measured: the four bins under 150 Hz, and all above 18.5 kHz.
BASS_GAINS = (1.0367, 1.0359, 1.0333, 1.0333)
TREBLE_HZ, TREBLE_GAIN = 18500, 0.91719
TREBLE_APPROACH_HZ = 15000


def write_gains(gains):
    rows = braces(gains, lambda value: float_literal(value, 5))
    text = f"""#pragma once

#include "engine/core/base/geometry.h"

namespace mivo {{

// Per bin, the smoothed inverse of what the renderer and the canceller do to the spectrum of a stereo mix.
inline constexpr PerBaseRate<PerBin<float>> kCrosstalkCompensation = {{{rows}}};

}}  // namespace mivo
"""
    write_source("engine/spatial/speakers/crosstalk_compensation.h", __file__, text)


def response_db(rate, angle):
    """The power that leaves over the power that enters, smoothed around each bin's centre."""
    common, left, right = np.random.default_rng(1).normal(0, 0.01, (3, FRAMES))
    stereo = np.sqrt(CORRELATION) * common + np.sqrt(1 - CORRELATION) * np.array([left, right])
    engine = Engine(rate, read_resource(f"speakers_{rate}"))
    engine.set("output_mode", MODE_STEREO_SPEAKERS, 0, None)
    engine.set("surround_decoder_enable", 0)
    engine.set("virtualizer_front_speaker_angle", angle)

    frequencies, powers = scipy.signal.welch([stereo, engine.run(stereo)], rate, nperseg=4096)
    entering, leaving = powers.sum(axis=1)[:, 1:]
    octaves_away = np.log2(frequencies[1:] / bin_frequencies(rate)[:, None])
    weights = np.exp(-0.5 * (octaves_away / SMOOTHING_OCTAVES) ** 2) / frequencies[1:]
    return 10 * np.log10(weights @ leaving / (weights @ entering))


def gains_for(rate):
    response = np.mean([response_db(rate, angle) for angle in SPEAKER_ANGLES], axis=0)
    gains = np.clip(10 ** (-response / 20), *GAIN_RANGE)
    gains[: len(BASS_GAINS)] = BASS_GAINS
    voiced = np.interp(bin_frequencies(rate), (TREBLE_APPROACH_HZ, TREBLE_HZ), (0, 1))
    return gains + voiced * (TREBLE_GAIN - gains)


def main():
    # The engine is built at its first use, and is to be measured without the old gains.
    write_gains([np.ones_like(bin_frequencies(rate)) for rate in BASE_RATES])
    write_gains([gains_for(rate) for rate in BASE_RATES])


if __name__ == "__main__":
    main()
