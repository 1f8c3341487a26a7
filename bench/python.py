"""The Python package's costs beside the C++ library's and beside numcodecs'
Blosc: huff.hz.compress of 100 bytes and of 100 MB (the C++ call's figures
are huff_c_bench's BM_CppHzCompress on the same text), two threads packing at
once against one, and a bf16 zarr array stored with the codec and with
Blosc(cname="zstd", shuffle=SHUFFLE): size and both speeds.

    HUFF_CORPUS=TEXT python bench/python.py [--zarr-bytes N]

with the package importable (the virtual environment of the README's
docs/python.md, or build/python-venv/bin/python after the tests).  TEXT is
repeated to 100 MB; the bf16 values are the upper halves of float32 samples
of a normal distribution (seed 1), as bf16 rounds them.  The array is stored
in a folder under TMPDIR (TMPDIR=/dev/shm leaves the disk's writing out of
the figures), stored and read three times, the fastest counted."""

import argparse
import multiprocessing
import os
import shutil
import statistics
import tempfile
import threading
import time

import numpy as np

import huff
import huff.hz as hz


def best(call, repeat=5, number=1):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        for _ in range(number):
            call()
        times.append((time.perf_counter() - start) / number)
    return min(times), statistics.median(times)


def text_of(size):
    path = os.environ.get("HUFF_CORPUS")
    sample = open(path, "rb").read() if path else huff.hz.decompress(huff.hz.compress(b"the quick brown fox " * 50000))
    return (sample * (size // len(sample) + 1))[:size]


def bf16_samples(count, piece=1 << 24):
    """count bf16 values made a piece at a time, so that 1 GB of them needs
    1 GB and not the 4 GB of float64 that one call to normal() would hold; the
    generator's stream is the same either way."""
    rng = np.random.default_rng(1)
    values = np.empty(count, dtype="u2")
    for start in range(0, count, piece):
        samples = rng.normal(0, 1, size=min(piece, count - start)).astype("f4")
        values[start:start + len(samples)] = samples.view("u4") >> 16
    return values


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zarr-bytes", type=int, default=1 << 30)
    args = parser.parse_args()
    big = text_of(100_000_000)
    small = big[:100]

    low, median = best(lambda: hz.compress(small), repeat=7, number=20000)
    print("huff.hz.compress, 100 bytes: %.0f ns a call (median %.0f)" % (low * 1e9, median * 1e9))
    low, median = best(lambda: hz.compress(big), repeat=5)
    print("huff.hz.compress, 100 MB: %.1f MB/s (median %.1f)" % (len(big) / low / 1e6, len(big) / median / 1e6))
    packed = hz.compress(big)
    low, _ = best(lambda: hz.decompress(packed), repeat=5)
    print("huff.hz.decompress, 100 MB: %.1f MB/s, %.2f%%" % (len(big) / low / 1e6, 100 * len(packed) / len(big)))

    piece = big[:25_000_000]
    one, _ = best(lambda: hz.compress(piece), repeat=3)

    def two():
        threads = [threading.Thread(target=hz.compress, args=(piece,)) for _ in range(2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()

    both, _ = best(two, repeat=3)
    print("two threads packing 25 MB each at once: %.2fx the time of one" % (both / one))

    # Each codec is timed in a fresh process of its own, as a user's reading
    # or writing of an array would be: in this one, the allocator has been
    # warmed by the 100 MB above, and keeps pages that a chunk's buffers
    # would otherwise fault in anew (reads up to three times as fast).
    spawn = multiprocessing.get_context("spawn")
    folder = tempfile.mkdtemp()
    try:
        for codec_at in range(3):
            with spawn.Pool(1) as pool:
                print(pool.apply(zarr_figures, (codec_at, args.zarr_bytes, folder)))
    finally:
        shutil.rmtree(folder)


def zarr_figures(codec_at, zarr_bytes, folder):
    """The line of figures of the codec_at'th codec: Blosc codes each chunk on
    threads of its own (numcodecs sets up to 8), the codec codes a chunk on
    one, as zarr asks for one chunk at a time; Blosc is timed both ways."""
    import numcodecs
    import zarr

    from huff.numcodecs import Huffz

    threads = numcodecs.blosc.get_nthreads()
    blosc = numcodecs.Blosc(cname="zstd", shuffle=numcodecs.Blosc.SHUFFLE)
    name, codec, blosc_threads = (("huffz -6, dtype bf16", Huffz(dtype="bf16"), threads),
                                  ("Blosc zstd, shuffle, %d threads" % threads, blosc, threads),
                                  ("Blosc zstd, shuffle, 1 thread", blosc, 1))[codec_at]
    # numcodecs keeps Blosc to one thread outside the main process unless told.
    numcodecs.blosc.use_threads = blosc_threads > 1
    numcodecs.blosc.set_nthreads(blosc_threads)
    bf16 = bf16_samples(zarr_bytes // 2)
    path = os.path.join(folder, "array.zarr")
    array = zarr.open(path, mode="w", shape=bf16.shape, chunks=(1 << 20,), dtype="u2", compressor=codec)

    def store():
        array[:] = bf16

    stored, stored_median = best(store, repeat=3)
    read, read_median = best(lambda: array[:], repeat=3)
    assert np.array_equal(array[:], bf16)
    size = sum(os.path.getsize(os.path.join(path, f)) for f in os.listdir(path))
    shutil.rmtree(path)
    rate = lambda seconds: bf16.nbytes / seconds / 1e6
    return "%s: %.2f%% of %d MB, stored at %.0f MB/s (median %.0f), read at %.0f MB/s (median %.0f)" % (
        name, 100 * size / bf16.nbytes, bf16.nbytes >> 20, rate(stored), rate(stored_median), rate(read),
        rate(read_median))


if __name__ == "__main__":
    main()
