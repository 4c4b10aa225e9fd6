#!/usr/bin/python3
"""The harmonic bass generator's analysis window, and the weights that share its output between two bands."""

import re

import numpy as np

from common import ROOT, braces, float_literal, write_source

# Sample and value of the window's start, dip, peak and end. The late peak keeps the delay short.
WINDOW_POINTS = ((0, 0.0103), (14, -0.0496), (43, 1.288217), (63, 0.0679))

BANDS = 64
BINS_PER_BAND = 16
LOWER_WEIGHT_ENDS = (0.99971, 0.028536)
UPPER_WEIGHT_ENDS = (0.006347, 0.984307)


def analysis_window():
    """Half a cosine from each point to the next; the last one would reach 0 a little after the end."""
    samples, values = map(list, zip(*WINDOW_POINTS))
    length = samples[-1] + 1
    samples[-1] = samples[-2] + (samples[-1] - samples[-2]) * np.pi / np.arccos(2 * values[-1] / values[-2] - 1)
    values[-1] = 0
    segment, share = np.divmod(np.interp(np.arange(length), samples, range(len(samples))), 1)
    return np.interp(segment + np.sin(share * np.pi / 2) ** 2, range(len(values)), values)


def prototype_magnitude(band_widths):
    """Of the filterbank's low-delay prototype, at distances from a band's centre."""
    source = (ROOT / "engine/core/filterbank/qmf_prototypes.cpp").read_text()
    table = re.search(r"qmf_prototype_low_delay_64 = \{(.*?)\}", source, re.S)[1]
    stored = np.array(re.findall(r"(-?[\d.]+)f", table), dtype=float)
    taps = stored.reshape(BANDS // 4, -1, 4).transpose(1, 0, 2).ravel()
    return np.abs(np.exp(-1j * np.pi / BANDS * np.outer(band_widths, np.arange(len(taps)))) @ taps)


def stretched(curve, ends):
    return ends[0] + (curve - curve[0]) * (ends[1] - ends[0]) / (curve[-1] - curve[0])


def table(name, comment, values):
    numbers = braces(values, lambda value: float_literal(value, 7))
    return f"// {comment}\ninline constexpr std::array<float, {len(values)}> {name} = {numbers};\n\n"


def main():
    distances = np.arange(BINS_PER_BAND) / BINS_PER_BAND
    lower = stretched(prototype_magnitude(distances), LOWER_WEIGHT_ENDS)
    upper = stretched(prototype_magnitude(1 - distances), UPPER_WEIGHT_ENDS)
    write_source(
        "engine/spatial/harmonic_bass/tables.h",
        __file__,
        "#pragma once\n\n#include <array>\n\nnamespace mivo {\n\n"
        + table("kBassAnalysisWindow", "One value per slot, the oldest first.", analysis_window())
        + table("kBassLowerBandWeights", "From the centre of QMF band 0 to that of band 1: band 0's share.", lower)
        + table("kBassUpperBandWeights", "Band 1's share of the same bins.", upper)
        + "}  // namespace mivo\n",
    )


if __name__ == "__main__":
    main()
