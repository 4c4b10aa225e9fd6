"""From scenes to labelled feature vectors, and from those to the five models of a rate."""

import numpy as np

from common import BASE_RATES

from . import boosting, listener, scenes
from .corpus import EFFECTS, MUSIC, NOISE, SPEECH

MODEL_ORDER = (SPEECH, MUSIC, EFFECTS, NOISE)
FIRST_PROBABILITY_INPUT = 292

# The logarithms of absolute levels and the mean spectral envelope tell more of a recording than of its
# content, and models that see them do worse on new ones. Feature 1 only tells silence from sound.
UNUSED_FEATURES = {0, 1, 3, 20, 23, *range(40, 47), *range(228, 236), *range(244, 251)}
USABLE_FEATURES = sorted(set(range(listener.FEATURES)) - UNUSED_FEATURES)

# Where speech or effects sound for less than this share of the history, a scene's label does not apply.
# Such a pause is still no music, unless there is some behind it.
LEAST_ACTIVITY = 0.25
PAUSE = len(MODEL_ORDER)
DECISIONS_PER_SCENE = 4

# How much an example counts for a model. Taking music for speech is the error that a listener hears, as the
# dialog enhancer pumping. Effects are few, and so are pauses, in which a room's echo passes easily for music.
WEIGHTS = {
    # speech, music, effects, noise, pause
    SPEECH: (1, 3.5, 1.3, 1, 0),
    MUSIC: (1.5, 1, 0.8, 1.5, 6),
    EFFECTS: (1, 1, 1.5, 1, 0),
    NOISE: (1, 1, 1, 1, 0),
}

EXAMPLE = np.dtype([("features", np.float32, listener.FEATURES), ("label", np.uint8), ("is_conversation", bool)])


def examples(random, scene, rate):
    """Some of the decisions that had their whole history inside the scene."""
    features = listener.listen(scene.audio(rate), rate).features
    usable = []
    for decision, vector in enumerate(features):
        last = (decision + 1) * listener.BLOCKS_PER_DECISION
        blocks = np.array([last - listener.BLOCKS_OF_HISTORY, last])
        start, end = blocks * listener.BLOCK * len(scene.active) // (rate * scenes.SECONDS)
        if start <= 0:
            continue
        if scene.active[start:end].mean() >= LEAST_ACTIVITY:
            usable.append((vector, MODEL_ORDER.index(scene.kind), scene.is_conversation))
        elif scene.is_conversation or scene.kind == EFFECTS:
            usable.append((vector, PAUSE, scene.is_conversation))
    return random.permutation(np.array(usable, EXAMPLE))[:DECISIONS_PER_SCENE]


def gather(corpus, seeds):
    """The examples of one scene per seed, for each base rate."""
    found = [[] for _ in BASE_RATES]
    for seed in seeds:
        random = np.random.default_rng(seed)
        scene = scenes.make(random, corpus)
        for at_rate, rate in zip(found, BASE_RATES):
            at_rate.append(examples(random, scene, rate))
    return [np.concatenate(at_rate) for at_rate in found]


def train(data):
    """The four class models and the extra model."""
    inputs = np.zeros((FIRST_PROBABILITY_INPUT + len(MODEL_ORDER), len(data)), np.float32)
    inputs[: listener.FEATURES] = data["features"].T / 2
    models = []
    for index, kind in enumerate(MODEL_ORDER):
        weights = np.take(WEIGHTS[kind], data["label"])
        models.append(boosting.fit(inputs, USABLE_FEATURES, data["label"] == index, weights))
        inputs[FIRST_PROBABILITY_INPUT + index] = boosting.probabilities(models[-1], inputs) / 2

    # The engine asks the extra model about speech and music only, and shows it their probabilities.
    asked = data["label"] <= MODEL_ORDER.index(MUSIC)
    usable = USABLE_FEATURES + [FIRST_PROBABILITY_INPUT + index for index in range(3)]
    return models + [boosting.fit(inputs, usable, data["is_conversation"], asked)]
