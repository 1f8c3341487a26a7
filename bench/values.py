"""Arrays of numbers: what huffz packs model weights and a grid of heights
into, beside zstd -19, xz -6 and Blosc's byte shuffle with zstd at level 5
(Debian's python3-blosc), in % of the original, all in one run.

    /usr/bin/python3 bench/values.py [--huffz build/huffz] [--before OTHER_HUFFZ]
                                     [--work DIR] [--keep] [--big-bf16 BYTES]

The weights are made here from fixed seeds with numpy: normal samples of
sigma 0.02 (seed 1) and Laplace samples of the same spread (seed 2), as
bf16 (float32 rounded to its upper half, to nearest even), f16 and f32;
and the bf16 weights as a .safetensors file of several tensors (with the
default choice, its header says what follows).  The grid is the EGM96
geoid of Debian's proj-data, big-endian float32, whose path HUFF_GEOID
names (apt-get install -y proj-data puts it in
/usr/share/proj/egm96_15.gtx); without it its rows say so.  --before
names the huffz of another build, whose default goes in a column of its
own; --big-bf16 also writes BYTES of the bf16 normal weights as
WORK/big.bf16 for timing whole runs (docs/performance.md)."""

import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import numpy as np

try:
    import blosc
except ImportError:  # the column says so
    blosc = None


def bf16_of(values):
    bits = values.astype(np.float32).view(np.uint32).astype(np.uint64)
    rounded = (bits + 0x7FFF + ((bits >> 16) & 1)) >> 16
    return rounded.astype(np.uint16)


def weights(kind, count):
    if kind == "normal":
        return np.random.default_rng(1).normal(0.0, 0.02, count).astype(np.float32)
    return np.random.default_rng(2).laplace(0.0, 0.02 / np.sqrt(2), count).astype(np.float32)


def safetensors_of(values, tensors=8):
    """values (bf16 as uint16) cut into tensors, with a header as torch writes it."""
    parts = np.array_split(values, tensors)
    header, at = {"__metadata__": {"format": "pt"}}, 0
    for k, part in enumerate(parts):
        header[f"layers.{k}.weight"] = {"dtype": "BF16", "shape": [len(part)], "data_offsets": [at, at + 2 * len(part)]}
        at += 2 * len(part)
    text = json.dumps(header, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 8)
    return struct.pack("<Q", len(text)) + text + b"".join(p.astype("<u2").tobytes() for p in parts)


def data_sets(work):
    n16, n32 = 8 << 20, 8 << 20
    sets = []
    for kind in ("normal", "laplace"):
        values = weights(kind, n16)
        sets.append((f"bf16 weights, {kind}, 16 MB", "bf16", 2, bf16_of(values).astype("<u2").tobytes()))
        sets.append((f"f16 weights, {kind}, 16 MB", "f16", 2, values.astype("<f2").tobytes()))
    sets.append(("f32 weights, normal, 32 MB", "f32", 4, weights("normal", n32).astype("<f4").tobytes()))
    sets.append(("bf16 weights, normal, .safetensors", None, 2, safetensors_of(bf16_of(weights("normal", n16)))))
    geoid = os.environ.get("HUFF_GEOID")
    if geoid and os.path.exists(geoid):
        sets.append(("geoid heights, f32 big-endian grid", "f32be", 4, open(geoid, "rb").read()))
    else:
        sets.append(("geoid heights, f32 big-endian grid", "f32be", 4, None))
    paths = []
    for name, type_, width, data in sets:
        path = None
        if data is not None:
            path = os.path.join(work, name.split(",")[0].replace(" ", "_") + "_" + str(len(paths)))
            with open(path, "wb") as out:
                out.write(data)
        paths.append((name, type_, width, path))
    return paths


def packed_size(command, path):
    result = subprocess.run(command + [path], stdout=subprocess.PIPE, check=True)
    return len(result.stdout)


def huffz_size(huffz, path, options=()):
    packed = subprocess.run([huffz, "-c", *options, path], stdout=subprocess.PIPE, check=True).stdout
    back = subprocess.run([huffz, "-dc"], input=packed, stdout=subprocess.PIPE, check=True).stdout
    if back != open(path, "rb").read():
        sys.exit(f"{huffz} {' '.join(options)} did not give {path} back")
    return len(packed)


def takes_type(huffz):
    return subprocess.run([huffz, "--type=u8", "-c", "/dev/null"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--huffz", default="build/huffz")
    parser.add_argument("--before")
    parser.add_argument("--work")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--big-bf16", type=int, default=0)
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="huff-values.")
    os.makedirs(work, exist_ok=True)
    try:
        if args.big_bf16:
            count = args.big_bf16 // 2
            with open(os.path.join(work, "big.bf16"), "wb") as out:
                for start in range(0, count, 1 << 24):
                    part = np.random.default_rng([1, start]).normal(0.0, 0.02, min(1 << 24, count - start))
                    out.write(bf16_of(part).astype("<u2").tobytes())
        typed = takes_type(args.huffz)
        columns = (["huffz before"] if args.before else []) + ["huffz"] + (["huffz --type"] if typed else [])
        columns += ["zstd -19", "blosc, shuffle + zstd 5", "xz -6"]
        print("| data | bytes | " + " | ".join(columns) + " |")
        print("|---|---:|" + "---:|" * len(columns))
        for name, type_, width, path in data_sets(work):
            if path is None:
                print(f"| {name} | absent: HUFF_GEOID names no file |" + " |" * len(columns))
                continue
            data = open(path, "rb").read()
            sizes = []
            if args.before:
                sizes.append(huffz_size(args.before, path))
            sizes.append(huffz_size(args.huffz, path))
            if typed:
                sizes.append(huffz_size(args.huffz, path, [f"--type={type_}"]) if type_ else None)
            sizes.append(packed_size(["zstd", "-19", "-q", "-c", "-T1"], path))
            sizes.append(len(blosc.compress(data, typesize=width, clevel=5, shuffle=blosc.SHUFFLE, cname="zstd"))
                         if blosc else None)
            sizes.append(packed_size(["xz", "-6", "-c", "-T1"], path))
            cells = ["-" if s is None else f"{100 * s / len(data):.2f}" for s in sizes]
            print(f"| {name} | {len(data):,} | " + " | ".join(cells) + " |")
    finally:
        if not args.keep and not args.work:
            shutil.rmtree(work)


if __name__ == "__main__":
    main()
