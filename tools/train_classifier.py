#!/usr/bin/python3
"""Trains the content classifier's models, writes their tables and judges them. See docs/classifier.md."""

import argparse
import multiprocessing
import os
import pathlib

# The work is shared out by process, and one thread adds in one order.
os.environ["OMP_NUM_THREADS"] = os.environ["OPENBLAS_NUM_THREADS"] = "1"

import numpy as np

from classifier import boosting, corpus, evaluation, listener, training
from common import BASE_RATES, ROOT, float_literal, write_source

SCENES = 16000
SCENES_PER_JOB = 500

TABLES = """// model_tables.cpp tells how a term is packed.
#pragma once

#include <cstdint>

namespace mivo {{

struct PackedModel {{
float output_scale;
float bias;
uint64_t terms[{terms}];
}};

// Per base rate: speech, music, effects, noise, conversation.
inline constexpr PackedModel kPackedModels[3][5] = {{{rates}}};

}}  // namespace mivo
"""


def write_tables(models_by_rate):
    def model_text(ramps, heights):
        words = ", ".join(f"0x{ramp.packed(height):016X}" for ramp, height in zip(ramps, heights))
        return f"{{{float_literal(boosting.OUTPUT_SCALE)}, 0, {{{words}}}}}"

    rates = ("{" + ", ".join(model_text(*model) for model in models) + "}" for models in models_by_rate)
    text = TABLES.format(terms=boosting.TERMS, rates=", ".join(rates))
    write_source("engine/dynamics/classifier/trained_terms.h", __file__, text)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cache", type=pathlib.Path, default=ROOT / "build/recordings", help="takes 7 GB")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--judge-only", action="store_true", help="leave the tables as they are")
    arguments = parser.parse_args()

    recordings, held_out = corpus.load(arguments.cache.resolve(), arguments.jobs)
    if not arguments.judge_only:
        listener.build()
        with multiprocessing.Pool(arguments.jobs) as pool:
            jobs = [(recordings, range(first, first + SCENES_PER_JOB)) for first in range(0, SCENES, SCENES_PER_JOB)]
            examples = map(np.concatenate, zip(*pool.starmap(training.gather, jobs, chunksize=1)))
            write_tables(pool.map(training.train, examples))
    listener.build()
    with multiprocessing.Pool(arguments.jobs) as pool:
        evaluation.report(pool, held_out, BASE_RATES)


if __name__ == "__main__":
    main()
