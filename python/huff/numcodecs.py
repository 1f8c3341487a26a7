"""A numcodecs codec, so that zarr stores arrays in .hz data: ``Huffz``,
codec id "huffz", found by ``numcodecs.get_codec({"id": "huffz"})`` through
the package's "numcodecs.codecs" entry point (in any process, a Dask worker's
too, without importing huff first).

Each chunk is packed as ``huff.hz.compress`` packs it, with the type of the
array's elements (the chunk's dtype, or the one given) as the transform:
byte planes and deltas suit numbers far better than their bytes as they
stand, and the data carries its transform, so it decodes alone."""

import sys

import numcodecs.abc
import numpy as np
from numcodecs.compat import ensure_contiguous_ndarray, ndarray_copy

from huff import hz

__all__ = ["Huffz"]

_TYPES = {"u1": "u8", "i1": "u8", "b1": "u8", "i2": "i16", "u2": "u16", "f2": "f16", "i4": "i32", "u4": "u32",
          "f4": "f32", "i8": "i64", "u8": "u64", "f8": "f64", "c8": "f32", "c16": "f64"}


_HUFF_TYPES = frozenset(name + order for name in set(_TYPES.values()) | {"bf16"} for order in ("", "be")
                        if not (name == "u8" and order))


def type_of(dtype):
    """The element type, as huff.hz.compress spells it, of a numpy dtype;
    None for one that holds no numbers (strings, records, objects).  A string
    that is one of huff's spellings is taken as such ("u8" is a byte, "bf16"
    the type numpy lacks), any other as numpy's ("<f4", "float32")."""
    if dtype is None:
        return None
    if isinstance(dtype, str) and dtype in _HUFF_TYPES:
        return dtype
    dtype = np.dtype(dtype)
    name = _TYPES.get("%s%d" % (dtype.kind, dtype.itemsize))
    if name is None:
        return None
    big = dtype.byteorder == ">" or (dtype.byteorder == "=" and sys.byteorder == "big")
    return name + "be" if big and name != "u8" else name


class Huffz(numcodecs.abc.Codec):
    """huffz's .hz data for each chunk: ``level`` 1 to 9 (6 by default),
    ``threads`` that pack a chunk's frames side by side (the bytes are the
    same for every count), ``dtype`` the type of the array's numbers (None:
    each chunk's own)."""

    codec_id = "huffz"

    def __init__(self, level=hz.LEVEL_DEFAULT, threads=1, dtype=None):
        hz._check_level(level)
        self.level = level
        self.threads = threads
        self.dtype = type_of(dtype)

    def encode(self, buf):
        type = self.dtype
        if type is None and isinstance(buf, np.ndarray):
            type = type_of(buf.dtype)
        return hz.compress(ensure_contiguous_ndarray(buf), self.level, self.threads, type=type)

    def decode(self, buf, out=None):
        packed = ensure_contiguous_ndarray(buf)
        if out is not None:
            room = ensure_contiguous_ndarray(out)
            if room.nbytes >= hz.decompressed_size(packed):
                hz.decompress_into(packed, room.view("u1").reshape(-1), self.threads)
                return out
        text = hz.decompress(packed, self.threads)
        return ndarray_copy(np.frombuffer(text, "u1"), out) if out is not None else text

    def get_config(self):
        return {"id": self.codec_id, "level": self.level, "threads": self.threads, "dtype": self.dtype}

    def __repr__(self):
        return "Huffz(level=%d, threads=%d, dtype=%r)" % (self.level, self.threads, self.dtype)
