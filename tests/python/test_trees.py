"""huff.Tree and the bare packed format from Python, and the C interface
from ctypes, as another language's foreign-function interface calls it."""

import ctypes
import os
import pickle

import pytest

import huff
from conftest import english

SAMPLE = b"GET /a HTTP/1.1\r\nHost: x\r\n"


def test_trees_from_every_source(tmp_path):
    fitted = huff.Tree.from_text(SAMPLE)
    counts = [SAMPLE.count(bytes([byte])) for byte in range(256)]
    assert huff.Tree.from_counts(counts) == fitted
    assert huff.Tree.from_image(fitted.image()) == fitted
    assert len(fitted.image()) == huff.TREE_IMAGE_BYTES
    fitted.save(tmp_path / "sample.tree")
    assert huff.Tree.load(tmp_path / "sample.tree") == fitted
    assert (tmp_path / "sample.tree").read_bytes() == fitted.image()
    assert pickle.loads(pickle.dumps(fitted)) == fitted
    limited = huff.Tree.from_text(SAMPLE, max_code_length=16)
    assert huff.Tree.from_code_lengths(limited.code_lengths()) == limited
    assert max(len(limited.code(byte)) for byte in range(256)) <= 16
    assert fitted.code_lengths() is None and huff.Tree() == huff.Tree.builtin()
    assert huff.Tree.from_code_lengths(bytes(97) + bytes([1, 1]) + bytes(157)).code(ord("c")) == ""
    with pytest.raises(ValueError):
        fitted.code(256)


def test_packed_streams_are_huffs(tmp_path):
    text = english(200000)
    tree = huff.Tree.from_text(text)
    packed = huff.encode(text, tree)
    assert huff.decode(packed, tree) == text
    assert huff.encode(b"") == b"\x08" and huff.decode(b"\x08") == b""
    # The huff program expands what encode packs, with the same tree file.
    huffz = os.environ.get("HUFFZ")
    if huffz:
        program = os.path.join(os.path.dirname(huffz), "huff")
        (tmp_path / "p.huf").write_bytes(packed)
        tree.save(tmp_path / "t.tree")
        os.spawnv(os.P_WAIT, program, [program, str(tmp_path / "back"), str(tmp_path / "p.huf"),
                                       str(tmp_path / "t.tree"), "x"])
        assert (tmp_path / "back").read_bytes() == text


@pytest.fixture(scope="module")
def library():
    path = os.environ.get("HUFF_C_LIBRARY")
    if not path:
        pytest.skip("HUFF_C_LIBRARY names no libhuff.so (ctest sets it)")
    lib = ctypes.CDLL(path)
    lib.huff_version.restype = ctypes.c_char_p
    lib.huff_result_name.restype = ctypes.c_char_p
    lib.huff_hz_compressor_new.restype = ctypes.c_void_p
    lib.huff_hz_compressor_new.argtypes = [ctypes.c_int, ctypes.c_uint]
    lib.huff_hz_decompressor_new.restype = ctypes.c_void_p
    lib.huff_hz_decompressor_new.argtypes = [ctypes.c_uint]
    lib.huff_hz_compress_bound.restype = ctypes.c_size_t
    lib.huff_hz_compress_bound.argtypes = [ctypes.c_size_t]
    sized = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t,
             ctypes.POINTER(ctypes.c_size_t)]
    lib.huff_hz_compress.argtypes = sized
    lib.huff_hz_decompress.argtypes = sized
    lib.huff_hz_decompressed_size.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_ulonglong)]
    lib.huff_tree_from_text.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int,
                                        ctypes.POINTER(ctypes.c_void_p)]
    lib.huff_tree_image.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]
    lib.huff_tree_free.argtypes = [ctypes.c_void_p]
    lib.huff_hz_compressor_free.argtypes = [ctypes.c_void_p]
    lib.huff_hz_decompressor_free.argtypes = [ctypes.c_void_p]
    return lib


def test_the_c_interface_from_ctypes(library):
    assert library.huff_version().decode() == huff.__version__
    assert library.huff_result_name(4) == b"HUFF_BAD_INPUT"
    assert library.huff_hz_compressor_new(0, 1) is None

    text = english(1 << 20)
    compressor = library.huff_hz_compressor_new(6, 2)
    decompressor = library.huff_hz_decompressor_new(2)
    room = ctypes.create_string_buffer(len(text) + 65536)
    size = ctypes.c_size_t()
    assert library.huff_hz_compress(compressor, text, len(text), room, len(room), ctypes.byref(size)) == 0
    packed = room.raw[: size.value]
    assert packed == huff.hz.compress(text)  # the same bytes as the package's, and huffz's
    announced = ctypes.c_ulonglong()
    assert library.huff_hz_decompressed_size(packed, len(packed), ctypes.byref(announced)) == 0
    assert announced.value == len(text)
    back = ctypes.create_string_buffer(len(text))
    assert library.huff_hz_decompress(decompressor, packed, len(packed), back, len(back), ctypes.byref(size)) == 0
    assert back.raw == text
    assert library.huff_hz_decompress(decompressor, packed, len(packed), back, len(back) - 1, ctypes.byref(size)) == 5
    assert library.huff_hz_decompress(decompressor, b"not .hz", 7, back, len(back), ctypes.byref(size)) == 4
    assert library.huff_hz_compress(None, text, len(text), room, len(room), ctypes.byref(size)) == 6

    tree = ctypes.c_void_p()
    assert library.huff_tree_from_text(SAMPLE, len(SAMPLE), 0, ctypes.byref(tree)) == 0
    image = ctypes.create_string_buffer(huff.TREE_IMAGE_BYTES)
    assert library.huff_tree_image(tree, image, len(image)) == 0
    assert image.raw == huff.Tree.from_text(SAMPLE).image()
    library.huff_tree_free(tree)
    library.huff_hz_compressor_free(compressor)
    library.huff_hz_decompressor_free(decompressor)
