"""Bins and directions as the renderer sees them (engine/spatial/binaural)."""

import numpy as np

BINS = 77
SLOT = 64  # samples
SPEED_OF_SOUND = 343.3
EAR_OFFSET = 0.0875  # metres from the head's centre
MEASURED_DISTANCE = 1.4

# Bin centres in 1024ths of the sample rate.
BIN_CENTRES = np.array([1, 1, 3, 3, 5, 6, 7, 9, 10, 11, 14, 14, 18, 18, 22, 26, *range(28, 512, 8)])


def bin_frequencies(rate):
    return BIN_CENTRES * rate / 1024


def unit_vectors(azimuths, elevations):
    """Directions x (front, left, up) from degrees."""
    azimuths, elevations = np.radians(azimuths), np.radians(elevations)
    return np.stack([np.cos(azimuths) * np.cos(elevations), np.sin(azimuths) * np.cos(elevations), np.sin(elevations)], -1)


def basis(directions):
    """Directions x 36 polynomials; all but the first have a mean of zero over the sphere."""
    x, y, z = directions.T
    xx, yy = x * x, y * y
    x4, y4, xxyy = xx * xx, yy * yy, xx * yy
    terms = [np.ones_like(x), x, y, z]
    terms += [xx - 1 / 3, x * y, x * z, yy - 1 / 3, y * z]
    terms += [(xx - 0.6) * x, (xx - 0.2) * y, (xx - 0.2) * z, (yy - 0.2) * x, x * y * z, (yy - 0.6) * y, (yy - 0.2) * z]
    terms += [x4 - 0.2, xx * x * y, xx * x * z, xxyy - 1 / 15, xx * y * z, x * yy * y, x * yy * z, y4 - 0.2, yy * y * z]
    terms += [(x4 - 3 / 7) * x, (x4 - 3 / 35) * y, (x4 - 3 / 35) * z, (xxyy - 3 / 35) * x, xx * x * y * z]
    terms += [(xxyy - 3 / 35) * y, (xxyy - 1 / 35) * z, (y4 - 3 / 35) * x, x * yy * y * z, (y4 - 3 / 7) * y]
    terms += [(y4 - 3 / 35) * z]
    return np.stack(terms, -1)


# What each term is multiplied by when left and right change places.
MIRROR = np.round(basis(np.array([[0.36, -0.48, 0.8]]))[0] / basis(np.array([[0.36, 0.48, 0.8]]))[0])


def seen_from_ear(directions, side):
    """The basis of each source as the left (1) or the right ear (-1) sees it, and its distance in metres."""
    offsets = directions * MEASURED_DISTANCE - [0, side * EAR_OFFSET, 0]
    distances = np.linalg.norm(offsets, axis=-1)
    return basis(offsets / distances[:, None]), distances
