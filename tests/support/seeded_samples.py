"""Seeded samples for the comparisons of one build's bits with another's
(tests/windows, tests/cross), and the test of NaN bits they share."""

import random


def seeded_samples(seed, count):
    """(sample, threshold) pairs of many kinds: one mode, two groups, heavy
    ties, all equal, signed zeros, wide magnitudes, and ordinary values among
    NaN and infinities."""
    rng = random.Random(seed)
    specials = [float("nan"), float("inf"), float("-inf"), 0.0, -0.0]
    kinds = [
        lambda: rng.gauss(0, 1),
        lambda: rng.gauss(0, 1) + rng.choice([0.0, 6.0]),
        lambda: float(rng.randrange(5)),
        lambda: 2.5,
        lambda: rng.choice([0.0, -0.0, 1.0, -1.0]),
        lambda: rng.choice([1, -1]) * 10.0 ** rng.uniform(-300, 300),
        lambda: rng.choice(specials) if rng.random() < 0.15 else rng.gauss(0, 1),
    ]
    thresholds = [0.0, -0.0, float("nan"), float("inf"), 1.0, 1.25]
    samples = []
    for k in range(count):
        draw = kinds[k % len(kinds)]
        n = rng.randrange(300)
        x = [draw() for _ in range(n)]
        threshold = rng.choice(thresholds) if rng.random() < 0.2 else rng.uniform(-0.2, 2.0)
        samples.append((x, threshold))
    return samples


def is_nan_bits(text):
    """True when 16 hexadecimal digits are the bits of a NaN."""
    try:
        bits = int(text, 16)
    except ValueError:
        return False
    return (bits >> 52) & 0x7FF == 0x7FF and bits & ((1 << 52) - 1) != 0
