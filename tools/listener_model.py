#!/usr/bin/python3
"""Fits the speaker optimisation's listener model (engine/spatial/speakers/dso_listener_model.h) to the exact
sound field on a rigid sphere."""

import numpy as np
import scipy.special

from common import BASE_RATES, braces, float_literal, write_source
from tuning.geometry import bin_frequencies

RADIUS = 0.0765381  # metres
SOUND_SPEED = 343.3
EAR_AZIMUTH = np.radians(100)  # the ears sit a little behind the middle of the head
EAR = np.array([np.cos(EAR_AZIMUTH), np.sin(EAR_AZIMUTH), 0])
FAR_AWAY = 100

BINS = dict(zip(BASE_RATES, (36, 30, 28)))
BANDS = dict(zip(BASE_RATES, (15, 16, 15)))
DISTANCE_CLASSES = (0.2, 0.3, 0.4, 0.5, 0.6, 0.8, 1.0)
ANGLES = range(5, 31)
LEVEL_FREQUENCIES = np.geomspace(300, 5000, 24)


def sphere_response(directions, distance, frequencies):
    """Directions x frequencies: the pressure at the left ear over that of the free field at the centre."""
    orders = np.arange(60)[:, None]
    k = 2 * np.pi * np.asarray(frequencies) / SOUND_SPEED

    def outgoing(x, derivative=False):
        return scipy.special.spherical_jn(orders, x, derivative) - 1j * scipy.special.spherical_yn(orders, x, derivative)

    modes = (2 * orders + 1) * outgoing(k * distance) / outgoing(k * RADIUS, True)
    legendre = scipy.special.eval_legendre(orders.T, (directions @ EAR)[:, None])
    return -distance / (k * RADIUS**2) * np.exp(1j * k * distance) * (legendre @ modes)


def basis(directions):
    """The terms of dso_direction_basis."""
    u, v = directions[:, 0], directions[:, 1]
    terms = [u**0, u, v, u**2 - 1 / 3, u * v, v**2 - 1 / 3]
    terms += [(u**2 - 0.6) * u, (u**2 - 0.2) * v, (v**2 - 0.2) * u, (v**2 - 0.6) * v]
    terms += [u**4 - 0.2, u**3 * v, (u * v) ** 2 - 1 / 15, u * v**3, v**4 - 0.2]
    terms += [(u**4 - 3 / 7) * u, (u**4 - 3 / 35) * v, ((u * v) ** 2 - 3 / 35) * u]
    terms += [((u * v) ** 2 - 3 / 35) * v, (v**4 - 3 / 35) * u, (v**4 - 3 / 7) * v]
    return np.stack(terms, axis=1)


def spread_directions(count=4000):
    """Evenly over the sphere, along a golden spiral."""
    height = np.linspace(-1, 1, count + 2)[1:-1]
    azimuth = np.arange(count) * np.pi * (3 - np.sqrt(5))
    ring = np.sqrt(1 - height**2)
    return np.stack([ring * np.cos(azimuth), ring * np.sin(azimuth), height], axis=1)


DIRECTIONS = spread_directions()


def fit(values):
    """Least squares over DIRECTIONS. Speakers stand in front; the rest need only stay sane."""
    weights = 0.01 + np.maximum(DIRECTIONS[:, :1], 0) ** 6
    return np.linalg.lstsq(basis(DIRECTIONS) * weights, values * weights, rcond=None)[0]


def fit_detour():
    """A ray runs straight to an ear that it can see, and creeps over the surface to one that it cannot."""
    incidence = np.arccos(DIRECTIONS @ EAR)
    past_centre = np.where(incidence < np.pi / 2, -np.cos(incidence), incidence - np.pi / 2)
    return fit((past_centre + DIRECTIONS[:, 1])[:, None] / 2)[:, 0]


def path_lengths(directions, distance, detour):
    """To the left ear, as the engine works them out."""
    from_ear = directions * distance - [0, RADIUS, 0]
    straight = np.linalg.norm(from_ear, axis=1)
    return straight + 2 * RADIUS * np.maximum(basis(from_ear / straight[:, None]) @ detour, 0)


def fit_responses(rate, detour):
    """Groups of four bins x terms x (four real parts, four imaginary parts)."""
    frequencies = bin_frequencies(rate)[: -(-BINS[rate] // 4) * 4]
    delays = (path_lengths(DIRECTIONS, FAR_AWAY, detour) - FAR_AWAY) / SOUND_SPEED
    responses = sphere_response(DIRECTIONS, FAR_AWAY, frequencies) * np.exp(2j * np.pi * np.outer(delays, frequencies))
    coefficients = fit(responses)

    in_front = DIRECTIONS[:, 0] > np.cos(np.radians(35))
    error = np.abs(basis(DIRECTIONS) @ coefficients / responses - 1)[in_front].max()
    print(f"{rate} Hz: within 35 degrees of the front, the largest error is {20 * np.log10(error):.1f} dB")
    groups = coefficients.reshape(len(coefficients), -1, 4).swapaxes(0, 1)
    return np.concatenate([groups.real, groups.imag], axis=2)


def levels(distance, angle, detour):
    """For the near and the far ear: what nearness does to the level, over the path's share of the length."""
    azimuths = np.radians([angle, -angle])
    directions = np.stack([np.cos(azimuths), np.sin(azimuths), [0, 0]], axis=1)
    near, distant = (np.abs(sphere_response(directions, at, LEVEL_FREQUENCIES)) for at in (distance, FAR_AWAY))
    lengths = path_lengths(directions, distance, detour)
    return np.exp(np.log(near / distant).mean(axis=1)) * np.linalg.norm(lengths) / lengths


def table(values):
    return braces(np.round(values, 5) + 0.0, lambda value: float_literal(value, 6))


def nested(rows):
    """The initialiser of a std::array of aggregates."""
    return "{{" + ", ".join(nested(row) if row.ndim > 1 else table(row) for row in rows) + "}}"


def main():
    detour = fit_detour()
    rates = (f"{{{rate}, {BINS[rate]}, {BANDS[rate]}, {nested(fit_responses(rate, detour))}}}" for rate in BASE_RATES)
    all_levels = np.array([[levels(distance, angle, detour) for angle in ANGLES] for distance in DISTANCE_CLASSES])
    text = f"""#include "engine/spatial/speakers/dso_listener_model.h"

namespace mivo {{

const dso_basis kDsoDetour = {table(detour)};

const std::array<dso_level_row, 7> kDsoLevels = {nested(all_levels)};

const PerBaseRate<dso_rate_tables_s> kDsoRateTables = {{{{{", ".join(rates)}}}}};

}}  // namespace mivo
"""
    write_source("engine/spatial/speakers/dso_listener_tables.cpp", __file__, text)


if __name__ == "__main__":
    main()
