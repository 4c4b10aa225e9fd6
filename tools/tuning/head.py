"""The direct sound: per-bin gains and path lengths as functions of direction, fitted to the measured head.

The head is symmetric, so only the left ear is fitted and the right one is its mirror image.
"""

import functools

import numpy as np

import measured_head
from measured_head import MEASURED_RATE
from tuning import cues
from tuning.geometry import MIRROR, SPEED_OF_SOUND, bin_frequencies, seen_from_ear, unit_vectors

LOWEST_ELEVATION = -40
TRUSTED_HZ = (120, 16000)  # the measuring loudspeaker gives out beyond
UNMEASURED_WEIGHT = 0.2
HORIZON_WEIGHT = 2  # most programme lies there
BED_WEIGHT = 16  # and on headphones, most of that in the directions of the 7.1 channels
NOTCH_FILL = 0.5


@functools.cache
def directions():
    return unit_vectors(*measured_head.measurements()[:2])


def on_horizon():
    return measured_head.measurements()[1] == 0


def direction_weights(bed_weight=HORIZON_WEIGHT):
    in_bed = on_horizon() & (measured_head.measurements()[0] % 45 == 0)
    return np.select([in_bed, on_horizon()], [bed_weight, HORIZON_WEIGHT], 1.0)


@functools.cache
def measured_levels():
    """Directions x ears x octaves, in dB against the diffuse field."""
    return cues.band_levels(measured_head.equalised_responses(MEASURED_RATE), MEASURED_RATE)


@functools.cache
def measured_time_differences():
    return cues.time_differences(measured_head.measurements()[2], MEASURED_RATE)


def bin_windows(hz, rate):
    """Frequencies x bins: how much each frequency counts toward each bin."""
    centres = bin_frequencies(rate)
    # Beyond the trusted range every bin repeats the last trusted one, which widens as it goes.
    widths = np.minimum(centres / 2, rate / 128) + np.maximum(centres - TRUSTED_HZ[1], 0)
    windows = np.maximum(1 - np.abs(hz[:, None] - np.clip(centres, *TRUSTED_HZ)) / widths, 0)
    windows[hz > TRUSTED_HZ[1] + rate / 128] = 0
    return windows / windows.sum(0)


@functools.cache
def measured_gains(rate):
    """Directions x bins: the left ear's gain, with the diffuse field at 1."""
    hz, power = cues.power_spectra(measured_head.equalised_responses(MEASURED_RATE)[:, 0], MEASURED_RATE)
    power = power @ bin_windows(hz, rate)
    return np.sqrt(power / power.mean(0))


def neighbourhoods(rate):
    """Bins x bins: a window over about half an octave."""
    octaves = np.log2(bin_frequencies(rate))
    return np.exp(-0.5 * ((octaves[:, None] - octaves) / 0.25) ** 2)


def with_shallower_notches(gains, rate):
    """A pinna's notches lie elsewhere for every listener; at their full depth they are heard as colour."""
    nearby = neighbourhoods(rate)
    return np.sqrt((1 - NOTCH_FILL) * gains**2 + NOTCH_FILL * gains**2 @ nearby / nearby.sum(0))


def corrected(gains, rate, errors_db):
    """The gains with an error per direction and octave taken out."""
    to_bins = [np.interp(np.log(bin_frequencies(rate)), np.log(cues.OCTAVES), row) for row in np.eye(len(cues.OCTAVES))]
    return gains * 10 ** (-errors_db @ to_bins / 20)


def measured_excess_phases(rate):
    """Directions x bins: the left ear's half of the interaural phase that a plain delay leaves unexplained.

    A head delays low frequencies by more than high ones. The excess fades out where phase stops being heard.
    """
    spectra = np.fft.rfft(measured_head.measurements()[2], cues.TRANSFORM)
    hz = np.fft.rfftfreq(cues.TRANSFORM, 1 / MEASURED_RATE)
    excess = spectra[:, 0] * spectra[:, 1].conj() * np.exp(-2j * np.pi * np.outer(measured_time_differences(), hz))
    centres = bin_frequencies(rate)
    share = np.interp(centres, [0, TRUSTED_HZ[0], 1000, 2000], [0, 1, 1, 0])
    return np.angle(excess @ bin_windows(hz, rate)) * share / 2


def fill_below(gains):
    """Adds directions below the measured ones, where the lowest ring fades into its own mean."""
    azimuths, elevations, _ = measured_head.measurements()
    ring = elevations == LOWEST_ELEVATION
    rings = [(directions(), gains)]
    for elevation in (-55, -70, -85):
        share = np.cos(np.radians(elevation)) / np.cos(np.radians(LOWEST_ELEVATION))
        faded = share * gains[ring] + (1 - share) * gains[ring].mean(0)
        rings.append((unit_vectors(azimuths[ring], np.full(ring.sum(), elevation)), faded))
    return (np.concatenate(part) for part in zip(*rings))


def normal_equations(gains, rate, measured_weights):
    """Per bin, the least-squares system for the basis coefficients: bins x 36 x 36 and bins x 36.

    An error counts relative to the measured level around it, so that the far ear matters as much as the near one,
    while a narrow notch does not pull the fit down.
    """
    all_directions, gains = fill_below(gains)
    _, measured = fill_below(measured_gains(rate))
    nearby = neighbourhoods(rate)
    weights = nearby.sum(0) / (measured**2 @ nearby)
    unmeasured = np.full(len(gains) - len(directions()), UNMEASURED_WEIGHT)
    weights *= np.concatenate([measured_weights, unmeasured])[:, None]
    # Every octave has the same say, however many bins it holds.
    weights /= nearby.sum(0)
    terms = seen_from_ear(all_directions, 1)[0]
    return np.einsum("db,di,dj->bij", weights, terms, terms, optimize=True), (weights * gains).T @ terms


def fit_basis(gains, rate):
    """Bins x 36: one filter per basis term."""
    matrices, sides = normal_equations(gains, rate, direction_weights())
    return np.linalg.solve(matrices, sides[..., None])[..., 0]


def fit_components(gains, rate, components, rounds=30):
    """Components x 36 weights and bins x components filters, by alternating least squares."""
    matrices, sides = normal_equations(gains, rate, direction_weights(BED_WEIGHT))
    terms = seen_from_ear(directions(), 1)[0]
    whiten = np.linalg.cholesky(terms.T @ terms)
    filters = np.linalg.svd(fit_basis(gains, rate) @ whiten)[0][:, :components]
    for _ in range(rounds):
        system = np.einsum("bk,bl,bij->kilj", filters, filters, matrices, optimize=True)
        weights = np.linalg.solve(system.reshape(components * 36, -1), (filters.T @ sides).ravel())
        weights = weights.reshape(components, 36)
        filters = np.linalg.solve(weights @ matrices @ weights.T, (sides @ weights.T)[..., None])[..., 0]
    peaks = np.abs(weights).max(1)
    return weights / peaks[:, None], filters * peaks


def fit_detour(time_differences):
    """The left ear's path polynomial in metres: what the head adds to the straight way."""
    (left, left_metres), (right, right_metres) = (seen_from_ear(directions(), side) for side in (1, -1))
    lateral = MIRROR < 0  # the other terms lengthen both ears' paths alike
    weights = direction_weights()
    system = (right * MIRROR - left)[:, lateral] * weights[:, None]
    detours = (time_differences * SPEED_OF_SOUND - (right_metres - left_metres)) * weights
    polynomial = np.zeros(36)
    polynomial[lateral] = np.linalg.lstsq(system, detours, rcond=None)[0]
    # The renderer cuts a negative detour off.
    polynomial[0] = 1.25 * np.abs(left @ polynomial).max()
    return polynomial
