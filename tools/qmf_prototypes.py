#!/usr/bin/python3
"""Designs the QMF prototypes.

A prototype is a smooth curve over ten slots, so one design serves every band count. The values that fix the
filter's shape are constraints, which each table meets before it is rounded to floats: the given samples, the
peak, the sum and the sum of squares of the taps. Within them a least-squares fit trades the reconstruction
error against the points of the magnitude response (given to a tenth of a dB at best), the stopband and the
curve's roughness.

The 64-band curve is the design. A finer table is that curve drawn on its own grid and moved as little as its
own peak, sum and sum of squares require.
"""

import dataclasses

import numpy as np
from scipy import interpolate, linalg, optimize

from common import braces, write_source

FRAMES = 10
BANDS = 64  # the band count that the samples are given for, and that the fit runs at
KNOTS_PER_FRAME = 12


@dataclasses.dataclass
class Table:
    peak_lag: int
    peak: float
    total: float  # the sum of the taps
    energy: float  # the sum of their squares


@dataclasses.dataclass
class Design:
    symmetric: bool
    samples: dict  # lag -> value, at 64 bands
    tables: dict  # band count -> Table
    response_db: dict  # frequency in band widths (pi / N) -> level relative to 0 Hz
    stop_from: float  # band widths
    stop_db: float


def every_half_slot(*values):
    return {index * BANDS // 2: value for index, value in enumerate(values)}


SYMMETRIC = Design(
    symmetric=True,
    samples={1: 0.000199032, 2: 0.000249476, 3: 0.000302177}
    | every_half_slot(
        0, 0.00167889, 0.00317646, 0.00237285, -0.0141203, -0.0534132, -0.066469, 0.0533608, 0.353331,
        0.703058, 0.860848,
    ),
    tables={64: Table(320, 0.860848, 90.4679, 64)},
    response_db={0.5: -3.0, 1: -34},
    stop_from=1.25,
    stop_db=-61,
)

LOW_DELAY = Design(
    symmetric=False,
    samples={639: 0.000093863}
    | every_half_slot(
        -0.000794926, -0.0206706, 0.00221032, 0.19599, 0.5746, 0.896834, 0.876126, 0.503358, 0.0735579,
        -0.139019, -0.121076, -0.0353754, 0.00690305, 0.00909273, 0.00668614, 0.00476472, 0.000725087,
        -0.00201492, -0.000724045, -0.000361755,
    ),
    tables={
        64: Table(174, 0.939412, 90.5965, 71.5175),
        128: Table(349, 0.939452, 181.194, 143.036),
        256: Table(699, 0.93946, 362.387, 286.071),
    },
    response_db={0.5: -2.0, 1: -26.5, 1.25: -49, 1.5: -65},
    stop_from=2,
    stop_db=-59.5,
)

# What the fit weighs next to the RMS reconstruction error. The sum of squares is only near its target while
# the fit runs; each table is moved onto it afterwards.
ENERGY_WEIGHT = 1
RESPONSE_WEIGHT = 3e-3  # per dB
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


@dataclasses.dataclass
class Constraints:
    """What one table must meet, for spline coefficients: linear rows = values, and `curved` = 0."""

    rows: np.ndarray
    values: np.ndarray
    curved: object  # coefficients -> (departures, their derivatives)

    def departures(self, coefficients):
        curved, slopes = self.curved(coefficients)
        return np.append(self.rows @ coefficients - self.values, curved), np.vstack([self.rows, slopes])


def constraints(design, bands, basis):
    """The given samples hold at 64 bands only; every table has its own peak, sum and sum of squares."""
    table = design.tables[bands]
    fixed = {table.peak_lag: table.peak} | (design.samples if bands == BANDS else {})
    lags, values = map(np.array, zip(*sorted(fixed.items())))

    def curved(coefficients):
        taps = basis @ coefficients
        return np.array([taps @ taps - table.energy]), 2 * taps @ basis

    return Constraints(np.vstack([basis[lags], basis.sum(axis=0)]), np.append(values, table.total), curved)


def settle(limits, coefficients):
    """The nearest coefficients that meet every constraint, by Newton steps of least length."""
    for _ in range(50):
        departures, slopes = limits.departures(coefficients)
        if np.max(np.abs(departures)) < 1e-12:
            return coefficients
        coefficients = coefficients - np.linalg.lstsq(slopes, departures, rcond=None)[0]
    raise RuntimeError("the constraints cannot all be met")


def fit(design):
    """The spline coefficients of the best compromise, over the coefficients that meet the linear constraints."""
    basis = spline_basis(design, BANDS)
    limits = constraints(design, BANDS, basis)
    particular = np.linalg.lstsq(limits.rows, limits.values, rcond=None)[0]
    free = linalg.null_space(limits.rows)
    zero_hz = basis.sum(axis=0)
    marks = response_matrix(list(design.response_db), BANDS) @ basis
    levels = np.array(list(design.response_db.values()))
    stop = response_matrix(np.arange(design.stop_from, KNOTS_PER_FRAME, 0.025), BANDS) @ basis
    stop_limit = 10 ** ((design.stop_db - STOP_MARGIN_DB) / 20)

    def errors(freedom):
        coefficients = particular + free @ freedom
        leakage = stop @ coefficients / (zero_hz @ coefficients)
        departures = db(marks @ coefficients / (zero_hz @ coefficients)) - levels
        return np.concatenate([
            reconstruction_error(design, basis @ coefficients),
            ENERGY_WEIGHT * limits.curved(coefficients)[0],
            RESPONSE_WEIGHT * departures,
            LEAKAGE_WEIGHT * leakage.real,
            LEAKAGE_WEIGHT * leakage.imag,
            STOP_EXCESS_WEIGHT * np.maximum(np.abs(leakage) - stop_limit, 0),
            ROUGHNESS_WEIGHT * np.diff(coefficients, 4),
        ])

    lags, values = map(np.array, zip(*sorted(design.samples.items())))
    times = tap_times(design, BANDS)
    outline = interpolate.CubicSpline(times[lags], values)(times)
    start = np.linalg.lstsq(basis, outline, rcond=None)[0]
    freedom = optimize.least_squares(errors, free.T @ (start - particular), method="lm").x
    return settle(limits, particular + free @ freedom)


def report(name, design, taps):
    bands = len(taps) // FRAMES
    table = design.tables[bands]
    spectrum = db(np.fft.rfft(taps, 512 * bands) / taps.sum())  # 256 points per band width
    marks = ", ".join(f"{spectrum[round(256 * at)]:.3f} dB at {at}" for at in design.response_db)
    print(f"{name}: error {db(np.linalg.norm(reconstruction_error(design, taps))):.1f} dB")
    print(f"  {marks}, {spectrum[round(256 * design.stop_from):].max():.2f} dB from {design.stop_from}")
    print(f"  peak {taps.max():.7f} at {taps.argmax()}, sum {taps.sum():.5f}, energy {taps @ taps:.5f}")
    if bands == BANDS:
        print(f"  within {max(abs(taps[lag] - value) for lag, value in design.samples.items()):.1e} of the samples")
    if taps.argmax() != table.peak_lag:
        raise RuntimeError(f"{name} peaks at {taps.argmax()}, not at {table.peak_lag}")


def stored_order(design, taps):
    """From lag order to groups of four positions, each through the frames from the oldest."""
    rows = taps.reshape(FRAMES, -1)[::-1]
    if not design.symmetric:
        rows = rows[:, ::-1]
    return rows.reshape(FRAMES, -1, 4).transpose(1, 0, 2).ravel()


def shortest_float(value):
    """The fewest digits that give back the same float."""
    return np.format_float_positional(value, unique=True, trim="0") + "f"


def main():
    tables = []
    for kind, design in (("symmetric", SYMMETRIC), ("low_delay", LOW_DELAY)):
        coefficients = fit(design)
        for bands in design.tables:
            name = f"qmf_prototype_{kind}_{bands}"
            basis = spline_basis(design, bands)
            drawn = settle(constraints(design, bands, basis), coefficients)
            taps = (basis @ drawn).astype(np.float32)
            report(name, design, taps.astype(float))
            values = braces(stored_order(design, taps), shortest_float)
            tables.append(f"alignas(16) const QmfPrototype<{bands}> {name} = {values};\n")
    body = "\n".join(tables)
    write_source(
        "engine/core/filterbank/qmf_prototypes.cpp",
        __file__,
        f'#include "engine/core/filterbank/qmf.h"\n\nnamespace mivo {{\n\n{body}\n}}  // namespace mivo\n',
    )


if __name__ == "__main__":
    main()
