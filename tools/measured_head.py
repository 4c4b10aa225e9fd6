#!/usr/bin/python3
"""The KEMAR head as Bill Gardner and Keith Martin of the MIT Media Lab measured it (Debian's libmysofa1).

Run as a program, it writes the extract that the C++ tests listen through (tests/support/measured_head.h).
"""

import functools

import h5py
import numpy as np
import scipy.signal

from common import ROOT

SOFA_FILE = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa"
MEASURED_RATE = 44100
TRANSFORM = 4096

EXTRACT_FILE = ROOT / "tests/support/measured_head.pcm"
EXTRACT_RATE = 48000
EXTRACT_STEP = 5  # degrees
EXTRACT_FIRST_TAP = 24  # nothing arrives earlier
EXTRACT_TAPS = 256
EXTRACT_UNITY = 8192


@functools.cache
def measurements():
    """Azimuths (positive to the left) and elevations in degrees, and directions x ears x taps as measured."""
    with h5py.File(SOFA_FILE) as file:
        positions = file["SourcePosition"][:]
        return positions[:, 0], positions[:, 1], file["Data.IR"][:]


def minimum_phase(magnitudes):
    cepstrum = np.fft.irfft(np.log(magnitudes))
    half = len(cepstrum) // 2
    cepstrum[1:half] *= 2
    cepstrum[half + 1 :] = 0
    return np.exp(np.fft.rfft(cepstrum))


@functools.cache
def equalised_responses(rate=48000):
    """Directions x ears x taps at `rate`, with the mean power over all directions made flat."""
    spectra = np.fft.rfft(measurements()[2], TRANSFORM)
    diffuse = np.sqrt(np.mean(np.abs(spectra) ** 2, axis=(0, 1)))
    # The measuring loudspeaker gives out at both ends of the range; only noise would be raised there.
    diffuse = np.maximum(diffuse, diffuse.max() / 30)
    responses = np.fft.irfft(spectra / minimum_phase(diffuse))[..., :512]
    return scipy.signal.resample_poly(responses, rate, MEASURED_RATE, axis=-1) * MEASURED_RATE / rate


def horizon_response(azimuth, rate=48000):
    """Ears x taps for any azimuth; between two measured ones, level and phase are interpolated."""
    azimuths, elevations, _ = measurements()
    below, share = divmod(azimuth / 5, 1)
    on_horizon = [(elevations == 0) & np.isclose(azimuths, 5 * step % 360) for step in (below, below + 1)]
    first, second = (equalised_responses(rate)[np.argmax(found)] for found in on_horizon)
    spectrum = np.fft.rfft(first, TRANSFORM)
    ratio = np.fft.rfft(second, TRANSFORM) / spectrum
    return np.fft.irfft(spectrum * ratio**share)[:, : first.shape[1]]


def at_ears(speakers, azimuths, rate=48000):
    """The two ear signals for one row of `speakers` played from each azimuth."""
    paths = zip(speakers, (horizon_response(azimuth, rate) for azimuth in azimuths))
    return sum(scipy.signal.fftconvolve(signal[None], response, axes=1) for signal, response in paths)


def write_extract():
    left_ear = np.array([horizon_response(azimuth, EXTRACT_RATE)[0] for azimuth in range(0, 360, EXTRACT_STEP)])
    taps = left_ear[:, EXTRACT_FIRST_TAP : EXTRACT_FIRST_TAP + EXTRACT_TAPS]
    np.round(taps * EXTRACT_UNITY).astype("<i2").tofile(EXTRACT_FILE)


if __name__ == "__main__":
    write_extract()
