"""Fits one model: a sum of ramps, each over a single input, under the logistic loss.

Every round adds the ramps that promise most, given the errors that are left, and then refits the heights of all.
"""

import dataclasses

import numpy as np
import scipy.linalg
import scipy.special

TERMS = 500
TERMS_PER_ROUND = 20
KNOTS = 32  # a ramp runs from one quantile of its input to another
NARROWEST = 12  # quantiles; steeper ramps learn the quirks of single recordings
RIDGE = 3e-4  # per unit of sample weight

# The engine's logit is -256 * output_scale * score - bias / 8, and a term adds up to weight / 64 to the score.
OUTPUT_SCALE = -0.53125
LOGIT_PER_WEIGHT = -4 * OUTPUT_SCALE
SCALE_STEP, WEIGHT_STEP, CENTRE_STEP = 2**-11, 2**-10, 2**-23


@dataclasses.dataclass(frozen=True)
class Ramp:
    """A term without its weight, in the engine's own numbers: rises from -1 to 1 around its centre."""

    feature: int
    exponent: int
    scale: int
    centre: int

    @classmethod
    def between(cls, feature, low, high):
        slope = 2 / (high - low)
        exponent = int(np.clip(16 - np.floor(np.log2(slope)), 0, 11))
        scale = int(np.clip(round(slope * 2.0 ** (exponent - 17) / SCALE_STEP), 1, 2047))
        return cls(feature, exponent, scale, round((low + high) / 2 / CENTRE_STEP))

    def __call__(self, inputs):
        slope = self.scale * SCALE_STEP * 2.0 ** (17 - self.exponent)
        return np.clip((inputs[self.feature] - self.centre * CENTRE_STEP) * slope, -1, 1)

    def packed(self, height):
        """The word that model_tables.cpp unpacks."""
        scale = self.scale if height >= 0 else -self.scale
        weight = max(round(abs(height) / LOGIT_PER_WEIGHT / WEIGHT_STEP), 1)
        assert weight < 2**15 and abs(self.centre) < 2**23
        return self.feature << 55 | self.exponent << 51 | scale % 2**12 << 39 | weight << 24 | self.centre % 2**24


# Input 1 is 1/64 for any sound and 0 for silence. The first ramp is 1 for both: the classes are compared by
# score, so their offsets have to be in the score and not in the bias.
FIRST_RAMPS = (Ramp.between(1, -0.02, -0.01), Ramp.between(1, 0.004, 0.012))


class Candidates:
    """All ramps between quantiles of one input, judged from a histogram."""

    def __init__(self, feature, values):
        self.feature = feature
        self.knots = np.unique(np.quantile(values, np.linspace(0.004, 0.996, KNOTS)))
        self.cells = np.searchsorted(self.knots, values).astype(np.uint8)
        middles = self.total(values) / np.maximum(self.total(None), 1)
        low, high = np.triu_indices(len(self.knots), min(NARROWEST, len(self.knots) - 1))
        self.low, self.high = self.knots[low], self.knots[high]
        widths = np.maximum(self.high - self.low, 2**-16)
        self.shapes = np.clip((2 * middles - (self.low + self.high)[:, None]) / widths[:, None], -1, 1)

    def total(self, values):
        return np.bincount(self.cells, values, len(self.knots) + 1)

    def best(self, gradient, curvature, ridge):
        """The ramp whose Newton step lowers the loss most, and by how much."""
        gradient, curvature = self.total(gradient), self.total(curvature)
        shapes = self.shapes - (self.shapes @ curvature / curvature.sum())[:, None]
        gains = (shapes @ gradient) ** 2 / (shapes**2 @ curvature + ridge)
        at = gains.argmax()
        return gains[at], Ramp.between(self.feature, self.low[at], max(self.high[at], self.low[at] + 2**-16))


def derivatives(logits, labels, weights):
    probabilities = scipy.special.expit(logits)
    return weights * (probabilities - labels), weights * probabilities * (1 - probabilities)


def refit(columns, heights, labels, weights, ridge):
    """One Newton step on all heights, shortened until it lowers the loss."""

    def loss(candidate):
        logits = candidate @ columns
        return np.sum(weights * (np.logaddexp(0, logits) - labels * logits), dtype=float) + ridge @ candidate**2 / 2

    gradient, curvature = derivatives(heights @ columns, labels, weights)
    # The samples that are already far on one side add next to nothing to the curvature.
    open_cases = curvature > 0.02 * curvature.mean()
    scaled = columns[:, open_cases] * np.sqrt(curvature[open_cases])
    step = scipy.linalg.solve(scaled @ scaled.T + np.diag(ridge), columns @ gradient + ridge * heights, assume_a="sym")
    before = loss(heights)
    for share in 0.5 ** np.arange(8):
        candidate = np.float32(heights - share * step)
        if loss(candidate) < before:
            return candidate
    return heights


def fit(inputs, usable, labels, weights):
    """Inputs are features x samples, as the engine halves them. Gives the ramps and their heights in nats."""
    counted = weights > 0
    inputs, labels, weights = inputs.compress(counted, 1), np.float32(labels[counted]), np.float32(weights[counted])
    candidates = [Candidates(feature, inputs[feature]) for feature in usable]
    ridge = np.full(TERMS, RIDGE * weights.sum())
    ridge[: len(FIRST_RAMPS)] /= 100
    columns, heights = np.empty((TERMS, len(labels)), np.float32), np.zeros(TERMS, np.float32)
    ramps, new = [], FIRST_RAMPS
    while True:
        for ramp in new:
            columns[len(ramps)] = ramp(inputs)
            ramps.append(ramp)
        count = len(ramps)
        for _ in range(3 if count == TERMS or count < 50 else 1):
            heights[:count] = refit(columns[:count], heights[:count], labels, weights, ridge[:count])
        if count == TERMS:
            return ramps, heights
        gradient, curvature = map(np.float64, derivatives(heights[:count] @ columns[:count], labels, weights))
        offers = sorted((each.best(gradient, curvature, ridge[-1]) for each in candidates), key=lambda o: -o[0])
        new = [ramp for _, ramp in offers[: min(TERMS_PER_ROUND, TERMS - count)]]


def probabilities(model, inputs):
    return scipy.special.expit(sum(height * ramp(inputs) for ramp, height in zip(*model)))
