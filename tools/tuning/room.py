"""A small, neutral room for the delay bank (engine/spatial/binaural/delay_bank.h).

Two of the four room channels play to the left ear and the other two to the right, each with its own random
phase per bin, so the ears share nothing but the send.
"""

import numpy as np

from tuning.geometry import BINS, SLOT, bin_frequencies

SEND_PER_METRE = 0.6
# The power of the reflections, and of the tail, against that of the direct sound from one metre.
REFLECTIONS_DB = -18
TAIL_DB = -18

# At 48 kHz. At the lower rates the room is larger, and rings longer, in proportion.
SLOT_SECONDS = SLOT / 48000

ALLPASS_DELAYS = (1, 2, 3)
ALLPASS_GAIN = 0.6
FEEDBACK_DELAYS = np.array([10, 14, 13, 17])
FEEDBACK_MATRIX = np.eye(4) - 0.5
TAIL_DELAY = 2
INPUT_SLOTS = 19

# Ears x room channels. Each ear takes a difference, which cancels the first pass: that is the same in all
# four lines. The tail thus starts after the first reflections, and both ears get the same mean delay.
EAR_MIX = np.array([[1, 0, 0, -1], [0, 1, -1, 0]]) / np.sqrt(2)

# Delay in slots; how the wall favours sources in front, on the ear's own side and above; the room channels
# to the left and the right ear; and the right ear's sign, which keeps the ears apart within each bin.
REFLECTIONS = (
    (5, (0.3, 0.3, -0.5), (0, 1), 1),  # floor
    (6, (0.3, 0.3, 0.5), (0, 1), -1),  # ceiling
    (9, (0.0, 0.8, 0.0), (3, 2), 1),  # near side wall
    (13, (0.6, 0.3, 0.0), (3, 2), -1),  # front wall
    (15, (-0.6, 0.3, 0.0), (0, 2), 1),  # back wall
    (18, (0.0, -0.5, 0.0), (0, 2), -1),  # far side wall
)

EAR_POWER = 0.5  # of the direct sound in the diffuse field, per ear


def over_frequency(rate, points):
    hz, values = zip(*points)
    return np.interp(np.log(bin_frequencies(rate)), np.log(hz), values)


def colour(rate):
    """Flat but for the deep bass, where a room only booms, and the treble that walls absorb."""
    return 10 ** (over_frequency(rate, [(50, -12), (250, 0), (4000, 0), (16000, -8)]) / 20)


def reverberation_seconds(rate):
    return over_frequency(rate, [(500, 0.24), (4000, 0.2), (16000, 0.13)])


def power_per_send(level_db):
    return 10 ** (level_db / 10) / SEND_PER_METRE**2


def send_normalisation(with_reflections):
    """Keeps the sum of direct sound and room at one power for every distance."""
    return power_per_send(TAIL_DB) + with_reflections * power_per_send(REFLECTIONS_DB)


def tail_powers(decay, outputs):
    """Per bin, the power at one ear for a unit send. `outputs` is bins x ears x room channels."""
    turns = np.exp(-2j * np.pi * np.arange(512) / 512)
    returns = (turns[:, None] ** FEEDBACK_DELAYS)[:, None, :] * FEEDBACK_MATRIX.T
    loop = np.eye(4) - decay[:, None, :, None] * returns
    lines = np.linalg.solve(loop, np.broadcast_to(decay[:, None, :, None], (*loop.shape[:3], 1)))[..., 0]
    return 0.5 * np.mean(np.abs(np.einsum("bec,bfc->bfe", outputs, lines)) ** 2, axis=(1, 2))


def tail(rate):
    """The fields of the diffuser, the feedback network and the way to the ears."""
    phases = np.exp(2j * np.pi * np.random.default_rng(6).random((BINS, 4)))
    losses = 10 ** (-3 * np.outer(1 / reverberation_seconds(rate), FEEDBACK_DELAYS * SLOT_SECONDS))
    ear_filters = EAR_MIX * phases.conj()[:, None, :]
    gains = 1 / losses
    powers = tail_powers(losses * phases, ear_filters * gains[:, None, :])
    gains *= (colour(rate) * np.sqrt(EAR_POWER * power_per_send(TAIL_DB) / powers))[:, None]
    return {
        "room_bins": BINS,
        "allpass_count": len(ALLPASS_DELAYS),
        "allpass_delays": ALLPASS_DELAYS,
        "allpass_gains": [ALLPASS_GAIN] * len(ALLPASS_DELAYS),
        "diffusion_mode": 0.0,
        "feedback_slots": FEEDBACK_DELAYS.max(),
        "feedback_delays": FEEDBACK_DELAYS,
        "feedback_matrix": FEEDBACK_MATRIX,
        "decay": losses * phases,
        "tail_delay": TAIL_DELAY,
        "tail_gains": gains,
        "ear_filters": ear_filters.transpose(0, 2, 1),
        "input_slots": 1,
    }


def reflections(rate):
    delays = np.array([reflection[0] for reflection in REFLECTIONS])
    mixes = np.zeros((len(REFLECTIONS), 4, 4))
    for mix, (_, (front, side, up), (left, right), sign) in zip(mixes, REFLECTIONS):
        mix[left] = np.array([1, front, side, up]) / 2
        mix[right] = np.array([1, front, -side, up]) / 2 * sign
    # Each falls with the length of its way; the direct sound takes three slots.
    spreading = 1 / (delays + 3)
    diffuse_powers = (mixes**2 @ [1, 1 / 3, 1 / 3, 1 / 3]) @ EAR_MIX[0] ** 2
    gains = spreading * np.sqrt(EAR_POWER * power_per_send(REFLECTIONS_DB) / (spreading**2 @ diffuse_powers))
    # Random phases take the reflections off the grid of slots, on which they would buzz.
    phases = np.exp(2j * np.pi * np.random.default_rng(7).random((len(REFLECTIONS), BINS)))
    return {
        "input_slots": INPUT_SLOTS,
        "reflection_count": len(REFLECTIONS),
        "reflection_delays": delays,
        "reflection_mixes": mixes,
        "reflection_filters": gains[:, None] * colour(rate) * phases,
    }
