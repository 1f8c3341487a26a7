"""What the package's tests share: texts made from fixed seeds, and the
programs and library of the build under test (HUFFZ, HUFF_C_LIBRARY)."""

import os
import random
import subprocess

import pytest

WORDS = ("the of and to a in that is was he for it with as his on be at by I this had not are but from or have an "
         "they which one you were her all she there would their we him been has when who will more no if out so "
         "said what up its about into than them can only other new some could time these two may then do first "
         "any my now such like our over man me even most made after also did many before must through back years "
         "1961 Brown corpus Huffman").split()


def english(size, seed=7):
    """English-like words from a fixed seed, with lines and punctuation."""
    rng = random.Random(seed)
    parts = []
    length = 0
    while length < size:
        word = rng.choice(WORDS)
        sep = rng.choices((" ", ", ", ".\n", " "), (70, 10, 5, 15))[0]
        parts.append(word + sep)
        length += len(word) + len(sep)
    return "".join(parts).encode()[:size]


def mixed(size, seed=3):
    """Stretches of English and of random bytes of a few kinds, so that frames
    change their trees."""
    rng = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        kind = rng.randrange(3)
        n = rng.randrange(20000, 300000)
        if kind == 0:
            out += english(n, rng.randrange(1000))
        elif kind == 1:
            out += bytes(rng.choice(b"ACGT") for _ in range(n // 8))
        else:
            out += rng.randbytes(n // 16)
    return bytes(out[:size])


@pytest.fixture(scope="session")
def huffz():
    path = os.environ.get("HUFFZ")
    if not path:
        pytest.skip("HUFFZ names no huffz program (ctest sets it)")
    return path


def huffz_bytes(huffz, tmp_path, text, *options):
    """What huffz writes for text with these options."""
    source = tmp_path / "huffz-input"
    source.write_bytes(text)
    return subprocess.run([huffz, "-c", *options, str(source)], check=True, capture_output=True).stdout
