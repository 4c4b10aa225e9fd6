#!/usr/bin/python3
"""Fits the renderers' tuning to the measured head; see docs/tuning.md.

Writes the four resources in apo/resources, the picture in docs and the head's cues for the tests, and prints how
close the engine comes.
"""

import base64

import numpy as np

from common import BASE_RATES, ROOT
from tuning import cues, head, listening, payload, report, room
from tuning.geometry import BIN_CENTRES, BINS, EAR_OFFSET, MEASURED_DISTANCE, MIRROR, SLOT

HEADPHONE_RATE = 48000
HEADPHONE_COMPONENTS = 10
CORRECTION_ROUNDS = 3
CORRECTION_SHARE = 0.5

# Metres to the faces of the position cube in each rendering mode: panned, near, far, and the default.
MODE_DISTANCES = (1.0, 0.7, 2.8, MEASURED_DISTANCE)
REFERENCE_DISTANCE = 0.1  # nearer than this a source is inside the head
CUBE_SCALE = 0.999 / np.sqrt(3)  # the cube's corners just fit Q15
ROOM_METRES = 16
ROOM_HOLD_SECONDS = 0.4


def room_scale(metres):
    """All three axes alike, so that a position's direction is the one that it has in the cube."""
    stretch = metres / CUBE_SCALE
    exponent = int(np.ceil(np.log2(stretch)))
    bound = min(ROOM_METRES / 2 / stretch, 1)
    first = payload.q15([-bound, bound] * 3 + [stretch / 2**exponent])
    rest = payload.q15([1 / stretch, CUBE_SCALE, CUBE_SCALE, CUBE_SCALE, REFERENCE_DISTANCE / stretch])
    return [*first, exponent, *rest]


def interaural_phase():
    """A plain delay of the far ear over all bins. Code 1 takes a new step; 0 repeats the last one."""
    steps = np.diff(BIN_CENTRES, prepend=0)
    is_new = np.diff(steps, prepend=-1) != 0
    return {
        "phase_bins": BINS,
        "phase_codes": is_new.astype(int),
        "phase_step_count": is_new.sum(),
        "phase_steps": steps[is_new] * -2 * np.pi / 1024,
    }


def common_fields(rate, with_reflections):
    detour = head.fit_detour(head.measured_time_differences())
    return {
        "rate_hundreds": rate // 100,
        **room.tail(rate),
        **(room.reflections(rate) if with_reflections else {}),
        "send_per_metre": room.SEND_PER_METRE,
        "send_normalisation": room.send_normalisation(with_reflections) / 16,
        "room_hold_slots": round(ROOM_HOLD_SECONDS * rate / SLOT),
        "warps_cube": True,
        "room_scales": [room_scale(metres) for metres in MODE_DISTANCES],
        "room_shape": [0.25, 0.25, 0.0, 0.0, 0.0, *[ROOM_METRES / 32] * 3],
        "magnitude_ear_offset": EAR_OFFSET,
        "delay_model": [EAR_OFFSET, 0.5],
        "path_polynomials": [detour, detour * MIRROR],
        **interaural_phase(),
    }


def filter_fields(name, left, right):
    exponent = max(int(np.ceil(np.log2(np.abs(left).max()))), 0)
    return {"components": left.shape[1], "filter_exponent": exponent, name: [left / 2**exponent, right / 2**exponent]}


def headphone_payload(gains):
    weights, filters = head.fit_components(gains, HEADPHONE_RATE, HEADPHONE_COMPONENTS)
    filters = filters * listening.HEADPHONE_GAIN
    ears = {"weights": [weights, weights * MIRROR], **filter_fields("real_filters", filters, filters)}
    fields = common_fields(HEADPHONE_RATE, with_reflections=True)
    fields["ear_filters"] *= listening.HEADPHONE_GAIN
    return payload.encode(fields | ears | {"gates_room": False})


def fit_headphones():
    """Neighbouring bins overlap and partly cancel, so the targets are corrected by what the engine makes of them."""
    gains = head.with_shallower_notches(head.measured_gains(HEADPHONE_RATE), HEADPHONE_RATE)
    for _ in range(CORRECTION_ROUNDS):
        left_ear = listening.direct_sounds(headphone_payload(gains), head.directions())[:, 0]
        errors_db = cues.band_levels(left_ear, HEADPHONE_RATE) - head.measured_levels()[:, 0]
        gains = head.corrected(gains, HEADPHONE_RATE, CORRECTION_SHARE * errors_db)
    return headphone_payload(gains)


def speaker_payload(rate):
    """Over speakers the listener's own room supplies the reflections."""
    filters = head.fit_basis(head.measured_gains(rate) * np.exp(1j * head.measured_excess_phases(rate)), rate)
    ears = filter_fields("complex_filters", filters, filters * MIRROR)
    return payload.encode(common_fields(rate, with_reflections=False) | ears | {"gates_room": True})


def resource_path(name):
    return ROOT / f"apo/resources/tuning_{name}.txt"


def write_resource(name, data):
    resource_path(name).write_text(payload.resource_text(data))


def read_resource(name):
    return base64.b64decode(resource_path(name).read_text().strip('{"}\n'))


def main():
    headphones = fit_headphones()
    write_resource("headphones", headphones)
    for rate in BASE_RATES:
        write_resource(f"speakers_{rate}", speaker_payload(rate))
        report.print_errors(headphones, rate)
    report.draw_cues(headphones, HEADPHONE_RATE, ROOT / "docs/tuning.png")
    report.write_measured_cues(ROOT / "tests/support/measured_cues.txt")


if __name__ == "__main__":
    main()
