"""The running engine, through its public interface, for generators that measure what they design."""

import ctypes
import functools
import subprocess

import numpy as np

from common import ROOT

FORMAT_FLOAT = 7


class InitInfo(ctypes.Structure):
    _fields_ = [
        ("sample_rate", ctypes.c_uint32),
        ("content_classifier_off", ctypes.c_uint32),
        ("harmonic_bass_on", ctypes.c_uint32),
        ("path_mode", ctypes.c_uint32),
        ("max_objects", ctypes.c_uint32),
        ("extra_channels", ctypes.c_uint32),
        ("delay_bank_tuning", ctypes.c_void_p),
        ("source_renderer_tuning", ctypes.c_void_p),
        ("extended_bed", ctypes.c_uint32),
    ]


class PcmBuffer(ctypes.Structure):
    _fields_ = [
        ("channels", ctypes.c_uint32),
        ("stride", ctypes.c_uint64),
        ("format", ctypes.c_uint32),
        ("data", ctypes.POINTER(ctypes.c_void_p)),
    ]


class Steering(ctypes.Structure):
    _fields_ = [("values", ctypes.c_int32 * 5)]


@functools.cache
def library():
    """Builds the engine as a shared library and loads it."""
    subprocess.run(["bash", "-c", "source scripts/common.sh && build native mivo_vr_shared"], cwd=ROOT, check=True)
    engine = ctypes.CDLL(str(ROOT / "build/native/libmivo_vr_shared.so"))
    engine.mivo_vr_query_memory.restype = engine.mivo_vr_query_scratch.restype = ctypes.c_uint64
    engine.mivo_vr_init.restype = ctypes.c_void_p
    engine.mivo_vr_process.restype = Steering
    return engine


def words(values):
    """A list as an array of 32-bit integers; anything else as it is."""
    return (ctypes.c_int32 * len(values))(*map(int, values)) if hasattr(values, "__len__") else values


def describe(audio, start):
    pointers = (ctypes.c_void_p * len(audio))(*(row[start:].ctypes.data for row in audio))
    return ctypes.byref(PcmBuffer(len(audio), 1, FORMAT_FLOAT, pointers))


class Engine:
    """One engine. `payload` is a binary tuning payload; other keywords are fields of the init record."""

    def __init__(self, rate=48000, payload=None, content_classifier_off=1, **fields):
        self.block = 256 if rate <= 48000 else 512 if rate <= 96000 else 1024
        self.steering = []
        info = InitInfo(sample_rate=rate, content_classifier_off=content_classifier_off, **fields)
        if payload is not None:
            info.source_renderer_tuning, info.delay_bank_tuning = self._load_tuning(payload)
        self._memory = ctypes.create_string_buffer(library().mivo_vr_query_memory(ctypes.byref(info)))
        self._scratch = ctypes.create_string_buffer(library().mivo_vr_query_scratch(ctypes.byref(info)))
        self._state = ctypes.c_void_p(library().mivo_vr_init(ctypes.byref(info), self._memory))

    def _load_tuning(self, payload):
        pieces = ((ctypes.c_char_p * 1)(payload), (ctypes.c_uint64 * 1)(len(payload)), 1)
        size = ctypes.c_uint64()
        if library().mivo_tuning_configurator_query_memory(*pieces, ctypes.byref(size)) != 0:
            raise ValueError("the engine refuses the payload")
        self._tuning = ctypes.create_string_buffer(size.value)
        records = ctypes.c_void_p(), ctypes.c_void_p()
        library().mivo_tuning_configurator_load(*pieces, *map(ctypes.byref, records), self._tuning, None, None)
        return records

    def set(self, name, *arguments):
        """Calls mivo_vr_NAME_set."""
        getattr(library(), f"mivo_vr_{name}_set")(self._state, *map(words, arguments))

    def run(self, audio, head_orientation=None, height_layout=0):
        """Processes the whole blocks of channels x frames. The output lags by two blocks."""
        audio = np.ascontiguousarray(audio, dtype=np.float32)
        output = np.zeros((10, audio.shape[1] // self.block * self.block), dtype=np.float32)
        head = words(head_orientation)
        for start in range(0, output.shape[1], self.block):
            source = describe(audio, start)
            channels = library().mivo_vr_prepare(
                self._state, self.block // 256, source, None, 0, None, None, head, height_layout, None, None, 0
            )
            if channels == 0:
                raise RuntimeError("prepare refused the call")
            steering = library().mivo_vr_process(self._state, describe(output[:channels], start), self._scratch)
            self.steering.append(np.array(steering.values) / 2**31)
        return output[:channels]
