#!/usr/bin/python3
"""Places the two lowest bins and the phase centre of the crosstalk canceller's head model so that its designed
matrices meet the rows that its tables are to reproduce, and writes them to
engine/spatial/speakers/crosstalk_paths.h."""

import numpy as np
import scipy.optimize

from common import float_literal, write_source

RATE = 48000
REGULARISATION = 10**-2.5  # as engine/spatial/speakers/inverse_filter.cpp has it
HEAD_DELAY = 0.0020991254  # 8 r / c, seconds, for a head of radius 9 cm: engine/spatial/speakers/head_model.cpp
SHADOW_CORNER = 476.3889  # c / (8 r), per second
BAND_WIDTHS_PER_CYCLE = 128  # QMF band widths in one cycle per sample

# Angle, bin: the cancellation row {a, b} and, where there is one, the ear row {c, d}.
ROWS = {
    (6, 0): ((0.52352 - 4.4373j, 0.1847 + 4.4643j), (0.70711 - 0.000166j, 0.70507 - 0.053586j)),
    (6, 1): ((0.42919 - 3.3681j, 0.27898 + 3.3838j), (0.7071 - 0.00285j, 0.70653 - 0.028599j)),
    (30, 0): ((0.47835 - 1.8841j, 0.23976 + 1.9291j), None),
}
TOLERANCE = (0.02, 2.0)  # in magnitude, and in degrees


def ears(angle, frequency, centre_share):
    """The head model of the engine at unit energy, phased from a point centre_share of the way from the near ear
    to the head's centre."""
    arc = np.radians(angle) / 4
    chord = np.sin(4 * arc) / 4
    nyquist = RATE / 2
    corner = SHADOW_CORNER / nyquist
    near, far = (np.array([corner + treble, corner - treble]) for treble in (0.25 + chord, 0.25 - chord))
    scale = 0.5 / max(np.abs(near).sum(), np.abs(far).sum())
    lag = np.exp(-2j * np.pi * frequency)
    direct = scale * (near[0] + near[1] * lag)
    cross = scale * (far[0] + far[1] * lag) * np.exp(-2j * np.pi * frequency * (chord + arc) * nyquist * HEAD_DELAY)
    lead = chord * nyquist * HEAD_DELAY * centre_share
    aligned = np.array([abs(direct), cross * np.conj(direct) / abs(direct)]) * np.exp(2j * np.pi * frequency * lead)
    return aligned / np.linalg.norm(aligned)


def cancellation(c, d):
    """(1 + r) (H* H + r I)^-1 H* of the symmetric paths, by their sum and their difference."""
    inverse_sum, inverse_difference = (
        (1 + REGULARISATION) * np.conj(x) / (abs(x) ** 2 + REGULARISATION) for x in (c + d, c - d)
    )
    return np.array([inverse_sum + inverse_difference, inverse_sum - inverse_difference]) / 2


def errors(design):
    """Per stated value: its error in magnitude, as a share of the tolerance, and in phase, likewise."""
    frequencies, centre_share = design[:2], design[2]
    shares = []
    for (angle, bin), (wanted_cancellation, wanted_ears) in ROWS.items():
        paths = ears(angle, frequencies[bin], centre_share)
        pairs = [(cancellation(*paths), wanted_cancellation)] + ([(paths, wanted_ears)] if wanted_ears else [])
        for got, wanted in pairs:
            ratio = got / np.array(wanted)
            shares += list(np.abs(np.abs(ratio) - 1) / TOLERANCE[0])
            shares += list(np.abs(np.degrees(np.angle(ratio))) / TOLERANCE[1])
    return np.array(shares)


def main():
    # From bin 0 at 0.375 band widths, bin 1 at half that, and the phases of the head's centre.
    start = [0.375 / BAND_WIDTHS_PER_CYCLE, 0.1875 / BAND_WIDTHS_PER_CYCLE, 1.0]
    fit = scipy.optimize.minimize(lambda design: errors(design).max(), start, method="Nelder-Mead",
                                  options={"xatol": 1e-9, "fatol": 1e-9, "maxiter": 10000})
    worst = errors(fit.x).max()
    print(f"the worst value uses {100 * worst:.0f} % of its tolerance")
    assert worst < 1
    bin0, bin1, centre_share = fit.x
    text = f"""#pragma once

namespace mivo {{

// In cycles per sample: where the canceller's head model places bins 0 and 1, which the sub-band tables give
// one centre.
inline constexpr float kCancellerBin0Frequency = {float_literal(bin0)};
inline constexpr float kCancellerBin1Frequency = {float_literal(bin1)};

// Where the ear paths take their phase from, as a share of the near ear's lead on the head's centre.
inline constexpr float kCancellerPhaseCentre = {float_literal(centre_share)};

}}  // namespace mivo
"""
    write_source("engine/spatial/speakers/crosstalk_paths.h", __file__, text)


if __name__ == "__main__":
    main()
