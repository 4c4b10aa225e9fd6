"""Plays audio through a fresh engine and gives what its classifier saw and said. See listener.cpp."""

import ctypes
import dataclasses
import functools
import subprocess

import numpy as np

from common import ROOT

from .corpus import EFFECTS, MUSIC, NOISE, SPEECH

BLOCK = 256
FEATURES = 262
BLOCKS_PER_DECISION = 20
BLOCKS_OF_HISTORY = 128
CLASS_IDS = {SPEECH: 1, MUSIC: 2, NOISE: 5, EFFECTS: 6}
LEVELER, IEQ, DIALOG, SURROUND, VIRTUALIZER = range(5)


@dataclasses.dataclass
class Hearing:
    features: np.ndarray  # per decision; the first falls in block BLOCKS_PER_DECISION
    classes: np.ndarray  # per block
    steering: np.ndarray  # per block
    output: np.ndarray  # mono


def build():
    """Call it before any process listens: a process keeps the tables that it loaded first."""
    subprocess.run(["bash", "-c", "source scripts/common.sh && build native classifier_listener"], cwd=ROOT, check=True)


@functools.cache
def library():
    return ctypes.CDLL(str(ROOT / "build/native/libclassifier_listener.so"))


def listen(audio, rate, dialog_amount=0):
    """`audio` is channels x frames, at a base rate. An amount above 0 runs the dialog enhancer, steered."""
    audio = np.ascontiguousarray(audio, np.float32)
    blocks = audio.shape[1] // BLOCK
    hearing = Hearing(
        np.empty(((blocks - 1) // BLOCKS_PER_DECISION, FEATURES), np.float32),
        np.empty(blocks, np.uint32),
        np.empty((blocks, 5), np.float32),
        np.empty(blocks * BLOCK, np.float32),
    )
    arrays = (array.ctypes for array in (audio, hearing.features, hearing.classes, hearing.steering, hearing.output))
    if not library().classifier_listen(rate, dialog_amount, *audio.shape, *arrays):
        raise RuntimeError("the engine refuses the audio")
    return hearing
