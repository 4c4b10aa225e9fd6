"""Impulse responses of the running engine in its headphone mode."""

import numpy as np

from engine import Engine

MODE_HEADPHONES = 8
CENTRE = 2
LATENCY = 512
IMPULSE = 0.1  # well below the limiter
DIRECT_SECONDS = 0.004  # the first reflection comes after 6.7 ms

# The surround decoder, which is on by default, plays each stereo channel from several directions at once. They
# add up at the ears to 3.4 dB more, so the headphone tuning lies half of that below unity.
HEADPHONE_GAIN = 10 ** (-1.7 / 20)


def head_orientation(direction):
    """Yaw, pitch and roll in 1/128 degree that put the centre channel in a direction."""
    front, left, up = direction
    return np.round(np.degrees([np.arcsin(left), np.arctan2(-up, front), 0]) * 128)


def response(payload, direction, rate, position):
    """Ears x taps, for an impulse at `position`, scaled so that the diffuse field is at 1 in each ear."""
    engine = Engine(rate, payload, path_mode=1)
    engine.set("output_mode", MODE_HEADPHONES, 0, None)
    engine.set("surround_decoder_enable", 0)
    audio = np.zeros((6, 4 * engine.block))
    audio[CENTRE, position] = IMPULSE
    return engine.run(audio, head_orientation(direction)) * np.sqrt(2) / (IMPULSE * HEADPHONE_GAIN)


def direct_sounds(payload, directions, rate=48000, position=0):
    """Directions x ears x taps, with the room faded out."""
    reach = int(DIRECT_SECONDS * rate)
    from_edge = 1 - np.abs(np.arange(-reach, reach)) / reach
    window = np.sin(np.pi * np.minimum(from_edge, 0.5)) ** 2
    responses = np.array([response(payload, direction, rate, position) for direction in directions])
    return responses[..., LATENCY + position - reach : LATENCY + position + reach] * window
