"""The engine's direct sound against the measured head, in figures and as a picture."""

import numpy as np
from matplotlib.figure import Figure

import measured_head
from tuning import cues, head, listening

EAR_COLOURS = ("#1f63a8", "#c8501e")
PAIR_COLOUR = "#333333"
SPECTRUM_AZIMUTHS = (0, 45, 90, 135, 180)
# The fit listens to an impulse at the start of a slot. A filterbank varies with time, so it is judged at another.
IMPULSE_POSITION = 37


def rms(values):
    return np.sqrt(np.mean(values**2))


def print_errors(payload, rate):
    responses = listening.direct_sounds(payload, head.directions(), rate, IMPULSE_POSITION)
    levels = cues.band_levels(responses, rate) - head.measured_levels()
    times = (cues.time_differences(responses, rate) - head.measured_time_differences())[head.on_horizon()]
    print(
        f"Headphones at {rate} Hz, RMS error: levels {rms(levels):.2f} dB,",
        f"level differences {rms(levels[:, 0] - levels[:, 1]):.2f} dB, time differences {rms(times) * 1e6:.0f} us",
    )


def overlay(axes, x, measured, rendered, colour):
    axes.plot(x, measured, ".", color=colour, markersize=3.5, alpha=0.6)
    axes.plot(x, rendered, color=colour, linewidth=1.2)
    axes.grid(alpha=0.25)


def draw_levels(row, azimuths, measured, rendered):
    for octave, (axes, hz) in enumerate(zip(row, cues.OCTAVES)):
        for ear, colour in enumerate(EAR_COLOURS):
            overlay(axes, azimuths, measured[:, ear, octave], rendered[:, ear, octave], colour)
        axes.set(title=f"Octave at {hz} Hz", xlabel="azimuth, degrees to the left", xticks=range(0, 181, 45), ylim=(-24, 10))
    row[0].set_ylabel("dB against the diffuse field")


def draw_spectra(row, azimuths, measured, rendered, rate):
    hz = np.geomspace(300, 16000, 60)
    for axes, azimuth in zip(row, SPECTRUM_AZIMUTHS):
        levels = [cues.band_levels(responses[azimuths == azimuth][0], rate, hz, 1 / 6) for responses in (measured, rendered)]
        for ear, colour in enumerate(EAR_COLOURS):
            overlay(axes, hz, levels[0][ear], levels[1][ear], colour)
        axes.set(title=f"From {azimuth} degrees", xlabel="Hz", xscale="log", ylim=(-30, 12))
    row[0].set_ylabel("dB, sixth octaves")


def draw_cues(payload, rate, path):
    """The left half of the horizon; the right half is its mirror image."""
    shown = head.on_horizon() & (measured_head.measurements()[0] <= 180)
    azimuths = measured_head.measurements()[0][shown]
    measured = measured_head.equalised_responses(rate)[shown]
    rendered = listening.direct_sounds(payload, head.directions()[shown], rate, IMPULSE_POSITION)

    figure = Figure(figsize=(14, 8.5), layout="constrained")
    figure.suptitle("The engine in mode 8 (lines) over the measured head (dots): left ear blue, right ear orange")
    grid = figure.add_gridspec(3, len(cues.OCTAVES))
    levels_row, spectra_row = ([figure.add_subplot(grid[row, i]) for i in range(grid.ncols)] for row in (0, 1))
    draw_levels(levels_row, azimuths, head.measured_levels()[shown], cues.band_levels(rendered, rate))
    draw_spectra(spectra_row, azimuths, measured, rendered, rate)

    axes = figure.add_subplot(grid[2, :])
    times = head.measured_time_differences()[shown], cues.time_differences(rendered, rate)
    overlay(axes, azimuths, *(1e6 * seconds for seconds in times), PAIR_COLOUR)
    axes.set(title="Time difference below 1.5 kHz", xlabel="azimuth, degrees to the left", ylabel="µs", xticks=range(0, 181, 15))
    figure.savefig(path, dpi=90)


def write_measured_cues(path):
    """The left half of the sphere, for tests/support/measured_head.h."""
    azimuths, elevations, _ = measured_head.measurements()
    levels = head.measured_levels().reshape(len(azimuths), -1)
    rows = np.column_stack([azimuths, elevations, 1e6 * head.measured_time_differences(), levels])
    header = "Made by tools/renderer_tuning.py. Azimuth, elevation, right ear's lag in us, each ear's octaves in dB."
    np.savetxt(path, rows[azimuths <= 180].round(1), "%g", header=header)
