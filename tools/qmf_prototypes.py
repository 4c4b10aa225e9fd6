#!/usr/bin/python3
"""Designs the QMF prototypes.

A prototype is a smooth curve over ten slots, so one design serves every band count. A least-squares fit
trades the reconstruction error and the stopband against an outline, which fixes the filter's shape.
"""

import dataclasses

import numpy as np
from scipy import interpolate, optimize

from common import braces, write_source

FRAMES = 10
BANDS = 64  # the band count that outlines are given for, and that the fit runs at
KNOTS_PER_FRAME = 12


@dataclasses.dataclass
class Design:
    symmetric: bool
    outline: dict  # lag -> value
    total: float  # the sum of the taps
    energy: float  # the sum of their squares
    response_db: dict  # frequency in band widths (pi / N) -> level relative to 0 Hz
    stop_from: float  # band widths
    stop_db: float


def every_half_slot(*values):
    return {index * BANDS // 2: value for index, value in enumerate(values)}


SYMMETRIC = Design(
    symmetric=True,
    outline={1: 0.000199032, 2: 0.000249476, 3: 0.000302177}
    | every_half_slot(
        0, 0.00167889, 0.00317646, 0.00237285, -0.0141203, -0.0534132, -0.066469, 0.0533608, 0.353331,
        0.703058, 0.860848,
    ),
    total=90.4679,
    energy=64,
    response_db={0.5: -3.0, 1: -34},
    stop_from=1.25,
    stop_db=-61,
)

LOW_DELAY = Design(
    symmetric=False,
    outline={174: 0.939412, 639: 0.000093863}
    | every_half_slot(
        -0.000794926, -0.0206706, 0.00221032, 0.19599, 0.5746, 0.896834, 0.876126, 0.503358, 0.0735579,
        -0.139019, -0.121076, -0.0353754, 0.00690305, 0.00909273, 0.00668614, 0.00476472, 0.000725087,
        -0.00201492, -0.000724045, -0.000361755,
    ),
    total=90.5965,
    energy=71.5175,
    response_db={0.5: -2.0, 1: -26.5, 1.25: -49, 1.5: -65},
    stop_from=2,
    stop_db=-59.5,
)

# What each kind of error weighs in the fit, next to the RMS reconstruction error.
OUTLINE_WEIGHT = 3
SUM_WEIGHT = 0.1
RESPONSE_WEIGHT = 3e-4  # per dB
LEAKAGE_WEIGHT = 0.05
STOP_EXCESS_WEIGHT = 3
ROUGHNESS_WEIGHT = 0.01
STOP_MARGIN_DB = 0.5


def tap_times(design, bands):
    """Where the taps lie, in slots. The symmetric curve is drawn up to its centre and mirrored."""
    lags = np.arange(FRAMES * bands)
    return np.minimum(lags, FRAMES * bands - lags) / bands if design.symmetric else (lags + 0.5) / bands


def spline_basis(design, bands):
    """The matrix from spline coefficients to taps."""
    span = FRAMES // 2 if design.symmetric else FRAMES
    knots = np.arange(-3, span * KNOTS_PER_FRAME + 4) / KNOTS_PER_FRAME
    basis = interpolate.BSpline.design_matrix(tap_times(design, bands), knots, 3).toarray()
    if design.symmetric:
        basis[0] = 0  # the tap without a mirror image
        basis[:, -3] += basis[:, -1]  # level at the centre
        basis = basis[:, :-1]
    return basis


def reconstruction_error(design, taps):
    """How each position's impulse response, through analysis and synthesis, departs from a pure delay.

    That response is every other lag of the position's ten taps convolved with the mirrored position's.
    """
    own = taps.reshape(FRAMES, -1)
    mirrored = (np.roll(taps, -1) if design.symmetric else taps).reshape(FRAMES, -1)[:, ::-1]
    product = np.zeros((2 * FRAMES - 1, own.shape[1]))
    for frame in range(FRAMES):
        product[frame : frame + FRAMES] += own[frame] * mirrored
    delay = 9 if design.symmetric else 4
    product[delay] -= 1
    return product[delay % 2 :: 2].ravel() / np.sqrt(own.shape[1])


def response_matrix(frequencies, bands):
    return np.exp(-1j * np.pi / bands * np.outer(frequencies, np.arange(FRAMES * bands)))


def db(amplitude):
    return 20 * np.log10(np.abs(amplitude))


def fit(design):
    """The spline coefficients of the best compromise."""
    basis = spline_basis(design, BANDS)
    lags, values = map(np.array, zip(*sorted(design.outline.items())))
    marks = response_matrix(list(design.response_db), BANDS) @ basis / design.total
    stop = response_matrix(np.arange(design.stop_from, KNOTS_PER_FRAME, 0.025), BANDS) @ basis / design.total
    stop_limit = 10 ** ((design.stop_db - STOP_MARGIN_DB) / 20)

    def errors(coefficients):
        taps = basis @ coefficients
        leakage = stop @ coefficients
        return np.concatenate([
            reconstruction_error(design, taps),
            OUTLINE_WEIGHT * (taps[lags] - values),
            SUM_WEIGHT * np.array([taps.sum() - design.total, taps @ taps - design.energy]),
            RESPONSE_WEIGHT * (db(marks @ coefficients) - list(design.response_db.values())),
            LEAKAGE_WEIGHT * leakage.real,
            LEAKAGE_WEIGHT * leakage.imag,
            STOP_EXCESS_WEIGHT * np.maximum(np.abs(leakage) - stop_limit, 0),
            ROUGHNESS_WEIGHT * np.diff(coefficients, 4),
        ])

    times = tap_times(design, BANDS)
    outline = interpolate.CubicSpline(times[lags], values)(times)
    start = np.linalg.lstsq(basis, outline, rcond=None)[0]
    return optimize.least_squares(errors, start, method="lm").x


def report(name, design, taps):
    bands = len(taps) // FRAMES
    spectrum = db(np.fft.rfft(taps, 512 * bands) / taps.sum())  # 256 points per band width
    marks = ", ".join(f"{spectrum[round(256 * at)]:.2f} dB at {at}" for at in design.response_db)
    print(f"{name}: error {db(np.linalg.norm(reconstruction_error(design, taps))):.1f} dB")
    print(f"  {marks}, {spectrum[round(256 * design.stop_from):].max():.2f} dB from {design.stop_from}")
    print(f"  peak {taps.max():.6f} at {taps.argmax()}, sum {taps.sum():.4f}, energy {taps @ taps:.4f}")
    if bands == BANDS:
        print(f"  within {max(abs(taps[lag] - value) for lag, value in design.outline.items()):.1e} of the outline")


def stored_order(design, taps):
    """From lag order to groups of four positions, each through the frames from the oldest."""
    rows = taps.reshape(FRAMES, -1)[::-1]
    if not design.symmetric:
        rows = rows[:, ::-1]
    return rows.reshape(FRAMES, -1, 4).transpose(1, 0, 2).ravel()


def main():
    tables = []
    for kind, design, band_counts in (("symmetric", SYMMETRIC, [64]), ("low_delay", LOW_DELAY, [64, 128, 256])):
        coefficients = fit(design)
        for bands in band_counts:
            name = f"qmf_prototype_{kind}_{bands}"
            taps = spline_basis(design, bands) @ coefficients
            report(name, design, taps)
            values = braces(stored_order(design, taps), lambda value: f"{value:.8f}f")
            tables.append(f"alignas(16) const QmfPrototype<{bands}> {name} = {values};\n")
    body = "\n".join(tables)
    write_source(
        "engine/core/filterbank/qmf_prototypes.cpp",
        __file__,
        f'#include "engine/core/filterbank/qmf.h"\n\nnamespace mivo {{\n\n{body}\n}}  // namespace mivo\n',
    )


if __name__ == "__main__":
    main()
