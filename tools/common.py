"""What the generators share: where the project is, and how a generated table is written."""

import pathlib
import subprocess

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
