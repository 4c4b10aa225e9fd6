#!/usr/bin/python3
"""Finds the doubles and floats nearest to whole multiples of pi / 2, and their sines, cosines and tangents.

These are the arguments at which taking the quarter turns off loses the most: the rest is smallest there, next
to the largest number of turns. In each binade from 1 up to 2^52, the arguments whose rest is smallest, for an
even and for an odd number of turns, come from the continued fraction of 2 / pi in exact integer arithmetic.
Their sines, cosines and tangents are written as a double and the double nearest to what it leaves, so a test
can judge a result to far below one of its ulps without any elementary function of its own.

  python3 tools/quarter_turn_cases.py           writes tests/engine/primitives/quarter_turn_cases.h
  python3 tools/quarter_turn_cases.py --check   compares the search with every argument of narrower types
  python3 tools/quarter_turn_cases.py --parts   prints pi / 2 and 2 / pi as sums of doubles
"""

import fractions
import sys

from common import write_source

BITS = 640  # of every fixed-point value: pi / 2 at this many places gives the rest of 2^52 turns to 2^-580
LARGEST_BINADE = 51  # the functions take arguments below 2^52
KEPT = 2  # arguments for each binade and parity of the turns


def arctan_of_inverse(n, bits):
    """atan(1 / n) in fixed point, by its Taylor series."""
    power = (1 << bits) // n
    total, term, k = power, power, 1
    while term:
        power //= n * n
        term = power // (2 * k + 1)
        total += -term if k % 2 else term
        k += 1
    return total


def half_pi(bits):
    """pi / 2 in fixed point to within one unit, by Machin's formula: pi / 4 = 4 atan(1/5) - atan(1/239)."""
    guard = 16
    value = 2 * (4 * arctan_of_inverse(5, bits + guard) - arctan_of_inverse(239, bits + guard))
    return value >> guard


HALF_PI = half_pi(BITS)


def convergents(numerator, denominator):
    """The convergents p / q of numerator / denominator, from the first on."""
    p, q, p_before, q_before = 1, 0, 0, 1
    while denominator:
        whole, rest = divmod(numerator, denominator)
        p, p_before = whole * p + p_before, p
        q, q_before = whole * q + q_before, q
        yield p, q
        numerator, denominator = denominator, rest


def slope_of(mantissa_bits, binade):
    """Turns per unit of m in the binade: 2 / pi 2^(binade + 1 - mantissa_bits)."""
    return fractions.Fraction(1 << BITS, HALF_PI) * fractions.Fraction(2) ** (binade + 1 - mantissa_bits)


def keep(found, m, turns, slope, kept):
    """Files (m, turns) under its parity if the binade has it and turns is m's nearest, keeping the nearest."""
    distance = abs(m * slope - turns)
    if turns % 2 in found and distance < fractions.Fraction(1, 2):
        entries = found[turns % 2]
        if (distance, m, turns) not in entries:
            entries.append((distance, m, turns))
            entries.sort()
            del entries[kept:]


def by_turns(mantissa_bits, binade, kept):
    """The nearest arguments of a binade that has few turns: each turns' own nearest in the binade and its
    neighbours."""
    low, high = 1 << (mantissa_bits - 1), 1 << mantissa_bits
    slope = slope_of(mantissa_bits, binade)
    least, most = round(low * slope), round((high - 1) * slope)
    found = {turns % 2: [] for turns in range(least, min(least + 1, most) + 1)}
    for turns in range(least, most + 1):
        nearest = min(max(round(turns / slope), low), high - 1)
        for m in range(max(nearest - 1, low), min(nearest + 2, high)):
            keep(found, m, turns, slope, kept)
    return found


def by_lattice(mantissa_bits, binade, kept):
    """The nearest arguments of a binade with many turns.

    The points (m, turns) form a lattice that two consecutive convergents p_n / q_n and p_(n+1) / q_(n+1) of
    the slope span, with q_n <= 2^mantissa_bits < q_(n+1). In a point a (q_n, p_n) + b (q_(n+1), p_(n+1))
    between 2^(mantissa_bits - 1) and 2^mantissa_bits, a and b are not of one sign unless b = 0, so its distance
    from the whole number is |a| d_n + |b| d_(n+1), d being each convergent's own distance: every point nearer
    than the worst kept has |a| below that distance over d_n, and for each a one b at most puts m in range.
    """
    low, high = 1 << (mantissa_bits - 1), 1 << mantissa_bits
    slope = slope_of(mantissa_bits, binade)
    pairs = list(convergents(slope.numerator, slope.denominator))
    n = next(i for i, (_, q) in enumerate(pairs) if q > high) - 1
    (p0, q0), (p1, q1) = pairs[n], pairs[n + 1]
    d0 = abs(q0 * slope - p0)
    found = {0: [], 1: []}
    a = 0
    while not all(len(entries) == kept and a * d0 > entries[-1][0] for entries in found.values()):
        assert a < 1 << 20, f"binade {binade} has too few turns of one parity for the lattice"
        for a_signed in {a, -a}:
            b = -((a_signed * q0 - low) // q1)  # the least b that puts m at or above low
            m = a_signed * q0 + b * q1
            if m < high:
                keep(found, m, a_signed * p0 + b * p1, slope, kept)
        a += 1
    return found


def nearest_to_quarter_turns(mantissa_bits, binade, kept=KEPT, method=None):
    """The arguments m 2^(binade + 1 - mantissa_bits), m of mantissa_bits bits, whose m (2 / pi) 2^(...) lies
    nearest to a whole number of turns, `kept` of each parity of the turns that the binade has, as (m, turns).
    """
    if method is None:
        method = by_turns if binade < 16 else by_lattice
    found = method(mantissa_bits, binade, kept)
    return [(m, turns) for parity in sorted(found) for _, m, turns in found[parity]]


def sin_cos_of_rest(rest):
    """sin and cos of a fixed-point rest within pi / 4, by their Taylor series."""
    one = 1 << BITS
    sine, cosine = 0, 0
    term, n = one, 0  # rest^n / n!
    while term:
        if n % 2:
            sine += term if n % 4 == 1 else -term
        else:
            cosine += term if n % 4 == 0 else -term
        n += 1
        term = (term * rest >> BITS) // n
    return sine, cosine


def references(mantissa, exponent):
    """sin, cos and tan of mantissa 2^exponent as Fractions: the first two within 2^-580 of their values, tan
    within 2^-500 of itself (cos is 2^-61 or more at the arguments of a binade)."""
    x = mantissa << (BITS + exponent)
    turns = (x + HALF_PI // 2) // HALF_PI
    sine, cosine = sin_cos_of_rest(x - turns * HALF_PI)
    sine, cosine = [(sine, cosine), (cosine, -sine), (-sine, -cosine), (-cosine, sine)][turns % 4]
    scale = 1 << BITS
    return fractions.Fraction(sine, scale), fractions.Fraction(cosine, scale), fractions.Fraction(sine, cosine)


def pair(value):
    """A value as the nearest double and the double nearest to the rest."""
    high = float(value)
    return high, float(value - fractions.Fraction(high))


def cases(mantissa_bits):
    """(x, [sin, cos, tan as pairs]) for the arguments nearest to quarter turns, in each binade from 1 up."""
    found = []
    for binade in range(0, LARGEST_BINADE + 1):
        for m, _ in nearest_to_quarter_turns(mantissa_bits, binade):
            exponent = binade + 1 - mantissa_bits
            x = fractions.Fraction(m) * fractions.Fraction(2) ** exponent
            found.append((float(x), [pair(value) for value in references(m, exponent)]))
    return sorted(found)


def check():
    """Each search against a scan of every argument of types with 10 to 14 bits of mantissa, and the two
    searches against each other for doubles where both can run."""
    for bits in range(10, 15):
        for binade in (0, 1, 5, 9, 15, 16, 30, 51):
            low, high = 1 << (bits - 1), 1 << bits
            slope = slope_of(bits, binade)
            found = {turns % 2: [] for turns in range(round(low * slope), round(low * slope) + 2)}
            for m in range(low, high):
                keep(found, m, round(m * slope), slope, KEPT)
            expected = sorted(m for entries in found.values() for _, m, _ in entries)
            got = sorted(m for m, _ in nearest_to_quarter_turns(bits, binade))
            assert got == expected, (bits, binade, got, expected)
    for binade in range(10, 16):
        lattice = nearest_to_quarter_turns(53, binade, method=by_lattice)
        assert sorted(lattice) == sorted(nearest_to_quarter_turns(53, binade, method=by_turns)), binade
    print("the searches find what a scan of every argument finds")


def print_parts():
    """pi / 2 and 2 / pi as doubles, each the nearest to what the ones before leave."""
    half_pi, two_over_pi = fractions.Fraction(HALF_PI, 1 << BITS), fractions.Fraction(1 << BITS, HALF_PI)
    for name, value, count in ("pi / 2", half_pi, 4), ("2 / pi", two_over_pi, 2):
        parts = []
        for _ in range(count):
            parts.append(float(value))
            value -= fractions.Fraction(parts[-1])
        print(f"{name}: {', '.join(part.hex() for part in parts)}; left {float(value).hex()}")


def literal(value):
    return value.hex() if value != 0 else "0.0"


def table(name, type_name, entries, functions, suffix=""):
    rows = []
    for x, values in entries:
        items = [literal(x) + suffix] + [literal(part) for value in values[: len(functions)] for part in value]
        rows.append("{" + ", ".join(items) + "}")
    return f"inline constexpr {type_name} {name}[] = {{\n" + ",\n".join(rows) + "};\n"


def main():
    if "--check" in sys.argv:
        check()
        return
    if "--parts" in sys.argv:
        print_parts()
        return
    doubles = cases(53)
    floats = cases(24)
    text = (
        "// The arguments of each binade from 1 up to 2^52 whose rest after whole quarter turns is smallest, for\n"
        "// an even and an odd number of turns, with their sines, cosines and (for floats) tangents, each as the\n"
        "// nearest double and the double nearest to what that leaves.\n"
        "#pragma once\n\n"
        "namespace mivo::quarter_turn_cases {\n\n"
        "struct Pair {\n  double hi, lo;\n};\n\n"
        "struct DoubleCase {\n  double x;\n  Pair sin, cos;\n};\n\n"
        "struct FloatCase {\n  float x;\n  Pair sin, cos, tan;\n};\n\n"
        + table("kDoubles", "DoubleCase", doubles, ("sin", "cos"))
        + "\n"
        + table("kFloats", "FloatCase", floats, ("sin", "cos", "tan"), "f")
        + "\n}  // namespace mivo::quarter_turn_cases\n"
    )
    write_source("tests/engine/primitives/quarter_turn_cases.h", __file__, text)


if __name__ == "__main__":
    main()
