"""What a listener takes from a pair of impulse responses (..., ears, taps): levels and time differences."""

import numpy as np

OCTAVES = (500, 1000, 2000, 4000, 8000)
TRANSFORM = 4096
TIME_CUE_LIMIT = 1500  # Hz; above it hearing no longer follows the waveform


def power_spectra(responses, rate):
    return np.fft.rfftfreq(TRANSFORM, 1 / rate), np.abs(np.fft.rfft(responses, TRANSFORM)) ** 2


def band_levels(responses, rate, centres=OCTAVES, octaves=1.0):
    """The level in dB of each band, along the last axis."""
    hz, power = power_spectra(responses, rate)
    edge = 2 ** (octaves / 2)
    bands = [power[..., (hz >= centre / edge) & (hz < centre * edge)].mean(-1) for centre in centres]
    return 10 * np.log10(np.stack(bands, -1))


def time_differences(responses, rate):
    """How many seconds the right ear lags behind the left: the peak of their low-passed correlation."""
    hz = np.fft.rfftfreq(TRANSFORM, 1 / rate)
    low = hz < TIME_CUE_LIMIT
    spectra = np.fft.rfft(responses, TRANSFORM)[..., low]
    lags = np.arange(-1300, 1301) * 1e-6
    correlation = (spectra[..., 1, :] * spectra[..., 0, :].conj()) @ np.exp(2j * np.pi * np.outer(hz[low], lags))
    return lags[correlation.real.argmax(-1)]
