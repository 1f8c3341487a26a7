"""huff.hz.open against gzip.open: the same calls on a file object give the
same answers (reading, lines, iteration, seeking, text mode, appending and
the refusals), and what is written is .hz data that huffz expands."""

import gzip
import io
import os
import subprocess
import threading

import pytest

import huff
import huff.hz as hz
from conftest import english, mixed

TEXT = english(3 * (1 << 20) + 5000, 11)


def both(tmp_path, text=TEXT):
    """The same text in a gzip file and a .hz file."""
    (tmp_path / "t.gz").write_bytes(gzip.compress(text))
    (tmp_path / "t.hz").write_bytes(hz.compress(text))
    return [(gzip.open, tmp_path / "t.gz"), (hz.open, tmp_path / "t.hz")]


def test_reading_as_gzip_reads(tmp_path):
    answers = []
    for opener, path in both(tmp_path):
        with opener(path) as file:
            got = [file.read(10), file.readline(), file.tell(), file.read1(100)[:0], file.peek(1)[:0]]
            room = bytearray(1000)
            got += [file.readinto(room), bytes(room), file.tell()]
            got += [file.seek(12345), file.read(7), file.seek(5), file.read(5), file.seek(10, io.SEEK_CUR), file.tell()]
            got += [len(file.read()), file.read(), file.tell(), file.readable(), file.writable(), file.seekable()]
            got += [file.seek(-10, io.SEEK_END), file.read(), file.seek(0, io.SEEK_END), file.read(1)]
            file.seek(0)
            got += [sum(1 for _ in file), file.closed]
        got += [file.closed]
        answers.append(got)
    assert answers[0] == answers[1]


def test_text_mode_as_gzip(tmp_path):
    text = "naïve café\nzweite Zeile\r\nthird\n" * 1000
    lines = []
    for opener, path in both(tmp_path, text.encode("utf-8")):
        with opener(path, "rt", encoding="utf-8", newline="") as file:
            lines.append(list(file))
        with opener(path, "rt", encoding="utf-8") as file:
            lines.append(file.read())
    assert lines[0] == lines[2] and lines[1] == lines[3]
    with hz.open(tmp_path / "w.hz", "wt", encoding="utf-8") as file:
        file.write(text)
    assert hz.decompress((tmp_path / "w.hz").read_bytes()) == text.encode("utf-8")


def test_writing_is_huffzs_file(huffz, tmp_path):
    path = tmp_path / "w.hz"
    with hz.open(path, "wb", level=9) as file:
        for at in range(0, len(TEXT), 300000):
            assert file.write(memoryview(TEXT)[at:at + 300000]) == len(TEXT[at:at + 300000])
        assert file.tell() == len(TEXT)
    assert path.read_bytes() == hz.compress(TEXT, level=9)
    expanded = subprocess.run([huffz, "-dc", str(path)], check=True, capture_output=True).stdout
    assert expanded == TEXT
    # Appending makes a second member; a flush ends one; nothing at all is the empty text.
    with hz.open(path, "ab") as file:
        file.write(b"first")
        file.flush()
        file.write(b" second")
    assert hz.decompress(path.read_bytes()) == TEXT + b"first second"
    with hz.open(tmp_path / "empty.hz", "wb"):
        pass
    assert hz.decompress((tmp_path / "empty.hz").read_bytes()) == b""
    with pytest.raises(FileExistsError):
        hz.open(path, "xb")


def test_a_large_text_written_goes_through_a_temporary_file(tmp_path):
    text = mixed(17 << 20, 5)  # past what is held in memory
    out = io.BytesIO()
    with hz.open(out, "wb", level=1) as file:
        file.write(text)
    assert out.getvalue() == hz.compress(text, level=1)
    with hz.open(tmp_path / "big.hz", "wb", level=1) as file:
        file.write(text)
    assert (tmp_path / "big.hz").read_bytes() == out.getvalue()


def test_file_objects_without_descriptors_and_pipes(tmp_path):
    packed = hz.compress(TEXT)
    with hz.open(io.BytesIO(packed)) as file:
        assert file.read() == TEXT
    read, write = os.pipe()

    def feed():
        with os.fdopen(write, "wb") as sink:
            sink.write(packed)

    feeder = threading.Thread(target=feed)
    feeder.start()
    with os.fdopen(read, "rb") as source, hz.open(source) as file:
        assert file.read() == TEXT
        with pytest.raises(io.UnsupportedOperation):
            file.seek(0)
    feeder.join()


def test_refusals_as_gzip(tmp_path):
    for opener, path in both(tmp_path):
        with pytest.raises(ValueError):
            opener(path, "rbt")
        with pytest.raises(ValueError):
            opener(path, "rb", encoding="utf-8")
        with pytest.raises(TypeError):
            opener(3.5)
        file = opener(path)
        file.close()
        with pytest.raises(ValueError):
            file.read()
        with opener(path) as file:
            with pytest.raises(OSError):
                file.write(b"x")
    # Damage is found where the text reaches it, and said as huff.Error.
    damaged = bytearray(hz.compress(TEXT))
    damaged[len(damaged) // 2] ^= 0x10
    (tmp_path / "bad.hz").write_bytes(bytes(damaged))
    with hz.open(tmp_path / "bad.hz") as file:
        with pytest.raises(huff.Error, match="damaged"):
            file.read()
    (tmp_path / "short.hz").write_bytes(hz.compress(TEXT)[:-3])
    with pytest.raises(huff.Error, match="cut short"), hz.open(tmp_path / "short.hz") as file:
        file.read()
    # A file closed before its end stops the expansion.
    with hz.open(tmp_path / "t.hz") as file:
        assert file.read(5) == TEXT[:5]
