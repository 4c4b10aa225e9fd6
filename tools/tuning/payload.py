"""Writes named fields as a tuning payload (engine/spatial/tuning/tuning_reader.h) and as a resource text."""

import base64

import numpy as np

CHECK_ID = 66
CHECK_SEED = 0x564D
VERSION = (1, 4, 0)
VALUE, ARRAY = 0x8000, 0xC000

# A list of ids takes one item each, such as the left and the right ear's.
IDS = {
    "version": [1, 71],
    "version_array": [2, 72],
    "room_bins": 3,
    "allpass_count": 4,
    "reflection_count": 5,
    "input_slots": 6,
    "feedback_slots": 7,
    "phase_bins": 8,
    "phase_step_count": 9,
    "components": 10,
    "filter_exponent": 12,
    "allpass_delays": 13,
    "allpass_gains": 14,
    "diffusion_mode": 15,
    "ear_filters": 16,
    "feedback_delays": 17,
    "tail_delay": 18,
    "decay": 19,
    "feedback_matrix": 20,
    "tail_gains": 21,
    "reflection_delays": 22,
    "reflection_filters": 23,
    "reflection_mixes": 24,
    "weights": [27, 28],
    "path_polynomials": [29, 30],
    "complex_filters": [32, 33],
    "real_filters": [34, 35],
    "phase_codes": 36,
    "phase_steps": 37,
    "magnitude_ear_offset": 38,
    "delay_model": [39, 40],
    "send_per_metre": 43,
    "send_normalisation": 44,
    "warps_cube": 45,
    "room_hold_slots": 46,
    "room_scales": [47, 48, 49, 50],
    "room_shape": list(range(51, 59)),
    "gates_room": 60,
    "rate_hundreds": 69,
}


def q15(values):
    """Fractions as integers; 1 becomes the largest. A complex value is its real, then its imaginary part."""
    values = np.asarray(values)
    if np.iscomplexobj(values):
        values = np.stack([values.real, values.imag], -1)
    if np.abs(values).max() > 1:
        raise ValueError("a value does not fit Q15")
    return np.clip(np.round(values * 32768), -32767, 32767).astype(int)


def record(number, value):
    """A truth value is a flag; integers stand as they are, and other numbers are Q15."""
    if isinstance(value, bool):
        return [number | value << 14]
    value = np.asarray(value)
    words = (value if value.dtype.kind == "i" else q15(value)).ravel() & 0xFFFF
    return [number | VALUE, *words] if value.ndim == 0 else [number | ARRAY, len(words), *words]


def encode(fields):
    major, minor, patch = VERSION
    versions = {"version": [major << 11 | minor << 6 | patch] * 2, "version_array": [VERSION] * 2}
    words = []
    for name, value in (versions | fields).items():
        items = zip(IDS[name], value, strict=True) if isinstance(IDS[name], list) else [(IDS[name], value)]
        for number, item in items:
            words += record(number, item)
    check = np.bitwise_xor.reduce([CHECK_SEED, *words])
    return np.array([CHECK_ID | VALUE, check, *words], dtype="<u2").tobytes()


def resource_text(payload):
    return '{"' + base64.b64encode(payload).decode() + '"}\n'
