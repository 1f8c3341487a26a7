"""huff.hz in memory: huffz's bytes for the same choices and back, every
buffer read where it lies, the failures with their codes, data in pieces, and
the GIL given up while the library works."""

import mmap
import sys
import threading

import numpy as np
import pytest

import huff
import huff.hz as hz
from conftest import english, huffz_bytes, mixed

FRAME = 1 << 20
TEXTS = [b"", b"x", b"a given tree", english(FRAME - 1), mixed(FRAME + 1), mixed(3 * FRAME + 12345)]


@pytest.mark.parametrize("text", TEXTS, ids=lambda text: "%d bytes" % len(text))
def test_huffzs_bytes_at_every_choice(huffz, tmp_path, text):
    tree = huff.Tree.from_text(b"a given tree for the texts of the tests, 0123456789", max_code_length=16)
    tree.save(tmp_path / "given.tree")
    choices = [({}, ()), ({"level": 1}, ("-1",)), ({"level": 9}, ("-9",)), ({"threads": 3}, ()),
               ({"tree": tree}, ("--tree=%s" % (tmp_path / "given.tree"),))]
    for keywords, options in choices:
        packed = hz.compress(text, **keywords)
        assert packed == huffz_bytes(huffz, tmp_path, text, *options), keywords
        assert hz.decompress(packed, tree=keywords.get("tree")) == text


def test_every_buffer_is_read_where_it_lies(tmp_path):
    text = english(100000)
    packed = hz.compress(text)
    numbers = np.frombuffer(text, dtype="<u4")
    (tmp_path / "text").write_bytes(text)
    with open(tmp_path / "text", "rb") as file, mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
        for buffer in (text, bytearray(text), memoryview(text), memoryview(text)[:], numbers, numbers.reshape(100, -1),
                       mapped):
            assert hz.compress(buffer) == packed, type(buffer)
            assert huff.encode(buffer) == huff.encode(text)
    for buffer in (packed, bytearray(packed), memoryview(packed), np.frombuffer(packed, "u1")):
        assert hz.decompress(buffer) == text
    # A buffer whose bytes are not in one piece is refused, as zlib refuses it.
    with pytest.raises(BufferError):
        hz.compress(memoryview(text)[::2])
    with pytest.raises(TypeError):
        hz.compress("text is not bytes")


def test_into_a_callers_buffer():
    text = mixed(FRAME + 1)
    packed = hz.compress(text)
    assert hz.decompressed_size(packed) == len(text)
    out = bytearray(len(text) + 1)
    assert hz.decompress_into(packed, out) == len(text)
    assert out[: len(text)] == text
    with pytest.raises(huff.OutputFullError) as raised:
        hz.decompress_into(packed, bytearray(len(text) - 1))
    assert raised.value.code == huff.ErrorCode.OUTPUT_FULL
    with pytest.raises(BufferError):
        hz.decompress_into(packed, bytes(len(text)))  # not writable


def test_members_end_to_end():
    first, second = english(5000, 1), mixed(FRAME + 7)
    assert hz.decompress(hz.compress(first) + hz.compress(second, level=1)) == first + second


@pytest.mark.parametrize("type", ["u8", "i16", "u16", "f16", "bf16", "i32", "u32", "f32", "i64", "u64", "f64",
                                  "i16be", "bf16be", "f64be", None])
def test_every_type_round_trips(type):
    numbers = np.linspace(-1000, 1000, 50000).astype("f4")
    assert hz.decompress(hz.compress(numbers, type=type)) == numbers.tobytes()


@pytest.mark.parametrize("type", ["bf16", "f32", "i16be", "f64be", "u8"])
def test_a_type_packs_into_huffz_types_bytes(huffz, tmp_path, type):
    numbers = np.random.default_rng(3).normal(0, 0.02, 300000).astype("f4")
    text = numbers.tobytes()
    packed = hz.compress(text, type=type)
    assert packed == huffz_bytes(huffz, tmp_path, text, "--type=" + type)
    assert hz.decompress(packed) == text
    # Planes pay on floats: each place of a value has trees of its own.
    if type in ("bf16", "f32"):
        assert len(packed) < 0.97 * len(hz.compress(text, type="u8"))


def test_failures_raise_their_codes(tmp_path):
    packed = bytearray(hz.compress(mixed(FRAME + 1)))
    packed[len(packed) // 2] ^= 0x10
    given = huff.Tree.from_text(b"abcdef")
    abc = huff.Tree.from_code_lengths(bytes(97) + bytes([2, 2, 1]) + bytes(156))
    named = hz.compress(b"abc", tree=given)
    cases = [
        (lambda: hz.decompress(b"not .hz data"), huff.Error, huff.ErrorCode.BAD_INPUT, "not in .hz format"),
        (lambda: hz.decompress(bytes(packed)), huff.Error, huff.ErrorCode.BAD_INPUT, "damaged"),
        (lambda: hz.decompress(hz.compress(mixed(FRAME + 1))[:-100]), huff.Error, huff.ErrorCode.BAD_INPUT,
         "damaged: the data is cut short"),
        (lambda: hz.decompress(named), huff.Error, huff.ErrorCode.BAD_INPUT, "needs the tree %08x" % given.id),
        (lambda: hz.compress(b"x", level=0), ValueError, huff.ErrorCode.BAD_ARGUMENT, "level 0 is not one of 1 to 9"),
        (lambda: hz.compress(b"x", type="f33"), ValueError, huff.ErrorCode.BAD_ARGUMENT, "type 'f33' is not one of"),
        (lambda: hz.compress(b"x", type="u8be"), ValueError, huff.ErrorCode.BAD_ARGUMENT, "type 'u8be'"),
        (lambda: hz.compress(b"abcx", tree=abc), huff.Error, huff.ErrorCode.NO_CODE, "byte 120 has no code"),
        (lambda: huff.Tree.load(tmp_path / "missing.tree"), OSError, huff.ErrorCode.SYSTEM,
         "Read tree FAILED: No such file or directory"),
        (lambda: huff.Tree.from_image(b"\xff" * 2566), huff.Error, huff.ErrorCode.BAD_TREE, "bad tree image"),
        (lambda: huff.decode(b"\x05"), huff.Error, huff.ErrorCode.SHORT_INPUT, "shorter than 2 bytes"),
        (lambda: huff.Tree.from_text(b"abc", max_code_length=7), ValueError, huff.ErrorCode.BAD_ARGUMENT,
         "maxCodeLength is 7"),
        (lambda: huff.Tree.from_counts([1] * 255), ValueError, huff.ErrorCode.BAD_ARGUMENT, "255 values"),
        (lambda: huff.Tree.from_counts([-1] + [1] * 255), ValueError, huff.ErrorCode.BAD_ARGUMENT, "count of byte 0"),
        (lambda: huff.Tree.from_counts([1 << 63] * 256), ValueError, huff.ErrorCode.BAD_ARGUMENT, "count of byte 0"),
    ]
    for call, kind, code, words in cases:
        with pytest.raises(kind) as raised:
            call()
        assert isinstance(raised.value, huff.Error)
        assert raised.value.code == code, words
        assert words in str(raised.value)
    with pytest.raises(huff.Error) as raised:
        hz.decompress(named)
    assert raised.value.needed_tree == given.id
    with pytest.raises(huff.Error) as raised:
        huff.encode(b"abcx", abc)
    assert raised.value.byte == ord("x")
    with pytest.raises(OSError) as raised:
        huff.Tree.load(tmp_path / "missing.tree")
    assert raised.value.errno == 2


def test_pieces_give_the_bytes_of_the_whole():
    text = mixed(3 * FRAME + 12345)
    whole = hz.compress(text, level=3)
    compressor = hz.Compressor(level=3)
    pieces = [compressor.compress(text[at:at + 100000]) for at in range(0, len(text), 100000)]
    assert b"".join(pieces) + compressor.flush() == whole
    with pytest.raises(ValueError):
        compressor.compress(b"more")

    members = whole + hz.compress(b"and a second member")
    for size in (1, 777, 65536, len(members)):
        decompressor = hz.Decompressor()
        got = b"".join(decompressor.decompress(members[at:at + size]) for at in range(0, len(members), size))
        assert got + decompressor.flush() == text + b"and a second member", size
    # Text comes out once its member is complete, never before it checks.
    decompressor = hz.Decompressor()
    assert decompressor.decompress(whole[:-1]) == b""
    assert decompressor.decompress(whole[-1:]) + decompressor.flush() == text
    cut = hz.Decompressor()
    cut.decompress(whole[:-1])
    with pytest.raises(huff.Error, match="cut short"):
        cut.flush()
    damaged = bytearray(whole)
    damaged[1] ^= 1
    with pytest.raises(huff.Error, match="not in .hz format"):
        hz.Decompressor().decompress(bytes(damaged))


def test_the_gil_is_released_while_packing():
    # With a switch interval this long, a thread that holds the GIL keeps it:
    # the main thread runs while the other packs only if packing gave it up.
    data = english(16 << 20)
    entered = threading.Event()
    state = {}

    def pack(call):
        entered.set()
        call()
        state["done"] = True

    packed = hz.compress(data)
    for call in (lambda: hz.compress(data), lambda: hz.decompress(packed), lambda: huff.encode(data)):
        state.clear()
        entered.clear()
        interval = sys.getswitchinterval()
        sys.setswitchinterval(1000)
        try:
            thread = threading.Thread(target=pack, args=(call,))
            thread.start()
            entered.wait()
            ran_meanwhile = "done" not in state
            thread.join()
        finally:
            sys.setswitchinterval(interval)
        assert ran_meanwhile
