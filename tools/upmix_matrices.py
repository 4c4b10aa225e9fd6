#!/usr/bin/python3
"""Designs the matrices that spread a pair's ambience over the outputs of each surround decoder instance.

Stereo to 5.1 is tuned by hand and the others follow its rules. Every matrix keeps the power of an
uncorrelated pair (a squared norm of 2). During a transient the speakers that the pair was spread to are
12 dB down. The wanted correlation of the steady and the transient matrix, half their inner product, then
fixes the one free value of each mode: how much is spread, and how much of a transient is decorrelated.
"""

from dataclasses import dataclass

import numpy as np
from scipy.optimize import brentq, least_squares

from common import braces, float_literal, write_source

TRANSIENT_DUCK = 10 ** (-12 / 20)
DECORRELATED_SHARE = 1 / 3  # of a steady matrix
DECORRELATED_POWER = 2  # each decorrelated signal is the sum of two delayed ones
MIRROR = np.array([1, -1, 1])  # the decorrelated signals' signs in the right speaker of a pair


@dataclass(frozen=True)
class Pair:
    power: float  # relative to the other pairs that are ducked, or that are not
    ducked: bool = True
    crossfeed: float = 0  # of the opposite side's ambience


OWN = Pair(1, ducked=False)
OWN_BACK = Pair(0.85, ducked=False)
SURROUND = Pair(1, crossfeed=-0.1806)
BACK = Pair(0.85, crossfeed=-0.1806)
HEIGHT = Pair(0.6)
CENTRE_GAIN = 0.2947  # from each side, relative to the front pair

# Name: pairs, centre, decorrelated signals, the correlation in full and in reduced mode.
DESIGNS = {
    "FrontTo71": ([OWN, SURROUND, BACK], True, 3, 0.804464, 0.822660),
    "FrontTo512": ([OWN, SURROUND, HEIGHT], True, 3, 0.784823, 0.832152),
    "FrontTo712": ([OWN, SURROUND, BACK, HEIGHT], True, 3, 0.778051, 0.810495),
    "SurroundToBack": ([OWN, OWN_BACK], False, 2, 1, 1),
    "PhantomTo71": ([OWN, SURROUND, BACK], False, 3, 0.778546, 0.818626),
    "PhantomTo51": ([OWN, SURROUND], False, 2, 0.816801, 0.858068),
    "PairToHeight": ([OWN, HEIGHT], False, 2, 0.814904, 0.889352),
    "PhantomTo512": ([OWN, SURROUND, HEIGHT], False, 2, 0.779164, 0.827472),
    "SurroundToBackAndHeight": ([OWN, OWN_BACK, HEIGHT], False, 2, 0.897268, 0.894331),
    "PhantomTo712": ([OWN, SURROUND, BACK, HEIGHT], False, 3, 0.754499, 0.807779),
}


def mirrored(row):
    return [row[1], row[0], *(row[2:] * MIRROR[: len(row) - 2])]


def tuned(left, centre, surround):
    return np.array([left, [centre, centre] + [0] * (len(left) - 2), mirrored(left), surround, mirrored(surround)])


FRONT_TO_51 = (
    (
        tuned([0.549643, 0, -0.252718, -0.300889, 0.0856108], 0.25605, [0.5409, -0.0977, 0.1889, 0.2590, -0.2564]),
        tuned([0.8489, 0, -0.1905, -0.1275, -0.0180], 0.3955, [0.2098, -0.0379, 0.0548, 0.1097, -0.0981]),
        0.833938,
    ),
    (
        tuned([0.6922, 0], 0.2040, [0.6812, -0.1230]),
        tuned([0.9325, 0], 0.2748, [0.2305, -0.0416]),
        0.863740,
    ),
)


def normalised(matrix):
    return matrix * np.sqrt(2) / np.linalg.norm(matrix)


def correlation(steady, transient):
    return np.sum(steady * transient) / 2


def with_centre(rows, centre_row):
    """The centre stands between left and right."""
    return np.array(rows if centre_row is None else [rows[0], centre_row, *rows[1:]], dtype=float)


def reduced_mode(pairs, centre, wanted):
    """The steady and the transient matrix, and each row's gain during a transient."""
    lefts = [np.sqrt(pair.power / (1 + pair.crossfeed**2)) * np.array([1, pair.crossfeed]) for pair in pairs]
    shape = with_centre([row for left in lefts for row in (left, left[::-1])], [CENTRE_GAIN] * 2 if centre else None)
    ducked = with_centre([[pair.ducked] for pair in pairs for _ in "LR"], [False] if centre else None) > 0
    duck = np.where(ducked, TRANSIENT_DUCK, 1)

    def matrices(spread):
        steady = normalised(shape * np.where(ducked, spread, 1))
        return steady, normalised(steady * duck)

    spread = brentq(lambda spread: correlation(*matrices(spread)) - wanted, 0.3, 1.5) if ducked.any() else 1
    return *matrices(spread), duck


def decorrelated_columns(direct, centre, count):
    """The mix of decorrelated signals that leaves the outputs least alike. The centre gets none."""
    gains = np.linalg.norm(direct, axis=1, keepdims=True)
    pair_count = len(direct) // 2

    def columns(values):
        lefts = values.reshape(pair_count, count)
        lefts = lefts / np.linalg.norm(lefts, axis=1, keepdims=True)
        rows = [row for left in lefts for row in (left, left * MIRROR[:count])]
        return normalised(with_centre(rows, [0] * count if centre else None) * gains)

    def coherences(values):
        wet = columns(values) * np.sqrt(DECORRELATED_SHARE * DECORRELATED_POWER)
        outputs = np.hstack([direct * np.sqrt(1 - DECORRELATED_SHARE), wet])
        outputs /= np.linalg.norm(outputs, axis=1, keepdims=True)
        # Squared, so that no two speakers are left much alike for the sake of the others.
        return (outputs @ outputs.T)[np.triu_indices(len(direct), 1)] ** 2

    starts = np.random.default_rng(1).normal(size=(20, pair_count * count))
    fits = [least_squares(coherences, start) for start in starts]
    return columns(min(fits, key=lambda fit: round(fit.cost, 5)).x)


def design(pairs, centre, decorrelated, full_correlation, reduced_correlation):
    steady, transient, duck = reduced_mode(pairs, centre, reduced_correlation)
    wet = decorrelated_columns(steady, centre, decorrelated)

    def full(direct, wet, share):
        return np.hstack([direct * np.sqrt(1 - share), wet * np.sqrt(share)])

    def full_transient(share):
        return full(transient, normalised(wet * np.sqrt(duck)), share)

    full_steady = full(steady, wet, DECORRELATED_SHARE)
    share = DECORRELATED_SHARE
    if full_correlation < 1:
        share = brentq(lambda share: correlation(full_steady, full_transient(share)) - full_correlation, 0, share)
    return (full_steady, full_transient(share), full_correlation), (steady, transient, reduced_correlation)


def mode_text(steady, transient, wanted):
    rows = ["{" + braces(matrix.round(6) + 0.0, lambda x: float_literal(x, 6)) + "}" for matrix in (steady, transient)]
    return (
        f"{{.sources = {steady.shape[1]}, .correlation = {float_literal(wanted, 6)},\n"
        f".steady = {rows[0]},\n.transient = {rows[1]}}}"
    )


def main():
    instances = {"FrontTo51": FRONT_TO_51} | {name: design(*values) for name, values in DESIGNS.items()}
    text = '#pragma once\n\n#include "engine/spatial/surround_decoder/configurations.h"\n\nnamespace mivo {\n\n'
    for name, (full, reduced) in instances.items():
        text += f"inline constexpr upmix_ambience_s k{name}Ambience = {{\n"
        text += f".full = {mode_text(*full)},\n.reduced = {mode_text(*reduced)},\n}};\n\n"
    write_source("engine/spatial/surround_decoder/ambience_matrices.h", __file__, text + "}  // namespace mivo\n")


if __name__ == "__main__":
    main()
