"""What the generators share: where the project is, and how a generated table is written."""

import pathlib
import subprocess

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parent.parent
BASE_RATES = (32000, 44100, 48000)


def float_literal(value, digits=9):
    text = f"{float(value):.{digits}g}"
    return text + ("f" if any(mark in text for mark in ".e") else ".0f")


def braces(values, literal=float_literal):
    """A C++ initialiser for a list, or for nested lists, of numbers."""
    items = (braces(value, literal) if hasattr(value, "__len__") else literal(value) for value in values)
    return "{" + ", ".join(items) + "}"


def write_source(path, generator, text):
    """Writes a generated C++ file under the project's root, marked as such and formatted."""
    path = ROOT / path
    path.write_text(f"// Made by tools/{pathlib.Path(generator).name}. Change the generator, not this file.\n{text}")
    subprocess.run(["clang-format", "-i", path], check=True)


def bin_centres(base_rate):
    """Of the 77 hybrid bins, in Hz."""
    split = [1, 1, 3, 3, 5, 6, 7, 9, 10, 11, 14, 14, 18, 18, 22, 26]
    return np.array(split + list(range(28, 512, 8))) * base_rate / 1024
