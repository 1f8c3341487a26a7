"""The .hz files of huffz, as the standard library's gzip and bz2 modules
read and write theirs.

``compress(data)`` gives huffz's very bytes for the same choices (level,
threads, tree); ``decompress`` reads whatever huffz reads, members end to end
included, and checks each member's length and CRC-32.  ``open`` gives a file
object; ``Compressor`` and ``Decompressor`` take data that arrives in pieces.

A file's text is expanded by the library on a thread of its own into a pipe
that the file object reads, so a file of any length is read in bounded
memory.  Written text is kept in a temporary file (in memory while it is
small) and packed when the file is flushed or closed: .hz data begins with
its text's length and CRC-32, so nothing can be packed before the text is
whole.  Each flush ends a member; the file expands to all of them."""

import builtins
import io
import os
import tempfile
import threading

from huff import _huff, _path, _tree_of
from huff._errors import ArgumentError, ErrorCode

__all__ = ["compress", "decompress", "open", "HzFile", "Compressor", "Decompressor", "LEVEL_DEFAULT"]

LEVEL_DEFAULT = _huff.LEVEL_DEFAULT

# Written text stays in memory up to this size, then goes to a temporary file.
_SPOOL_IN_MEMORY = 16 << 20
_READ_BYTES = 1 << 20


def compress(data, level=LEVEL_DEFAULT, threads=1, tree=None, type=None):
    """The .hz data of data (any buffer: bytes, bytearray, memoryview, a numpy
    array), the bytes that ``huffz -LEVEL`` writes: frames with trees of their
    own at huffz's level 1 to 9, or one stream with ``tree`` (a huff.Tree,
    named in the data by its identifier, as ``huffz --tree``).  ``threads``
    codes frames side by side (0: one for each CPU), with the same bytes.

    ``type`` names the numbers data holds, as ``huffz --type`` does: u8 (the
    bytes as they are), i16, u16, f16, bf16, i32, u32, f32, i64, u64 or f64,
    with "be" after it for big-endian; their bytes are packed in planes, each
    place of a value with trees of its own, and differenced first where that
    pays.  None lets the library choose (the headers of .npy, .safetensors
    and WAV data, else a trial that keeps planes only where they pay)."""
    return _huff.hz_compress(data, level, threads, _tree_of(tree), type)


def decompress(data, threads=1, tree=None):
    """The text of .hz data, every member of it, checked; ``tree`` is the tree
    of data packed with one (huff.Error with ``needed_tree`` otherwise)."""
    return _huff.hz_decompress(data, threads, _tree_of(tree))


def decompress_into(data, out, threads=1, tree=None):
    """The text of .hz data written into out, a writable buffer, and its
    length: huff.OutputFullError when out is too small."""
    return _huff.hz_decompress_into(data, out, threads, _tree_of(tree))


def decompressed_size(data):
    """The length that the header of .hz data announces (of the first member)."""
    return _huff.hz_decompressed_size(data)


def _check_level(level):
    if not isinstance(level, int) or not 1 <= level <= 9:
        raise ArgumentError("level %r is not one of 1 to 9" % (level,), ErrorCode.BAD_ARGUMENT)


class _Spool:
    """Text waiting to be packed: in memory while small, then in an unnamed
    temporary file."""

    def __init__(self):
        self._memory = bytearray()
        self._file = None
        self.size = 0

    def write(self, data):
        with memoryview(data) as view:
            with view.cast("B") if view.ndim != 1 or view.format != "B" else view as flat:
                if self._file is None and len(self._memory) + len(flat) > _SPOOL_IN_MEMORY:
                    self._file = tempfile.TemporaryFile()
                    self._file.write(self._memory)
                    self._memory = bytearray()
                if self._file is None:
                    self._memory += flat
                else:
                    self._file.write(flat)
                written = len(flat)
        self.size += written
        return written

    def pack_to(self, out, level, threads, tree, type):
        """Packs the text into out (a file object) and empties the spool."""
        if self._file is None:
            out.write(compress(self._memory, level, threads, tree, type))
        else:
            self._file.flush()
            self._file.seek(0)
            fd = _fd_of(out)
            if fd is not None:
                out.flush()
                _huff.hz_compress_fd(self._file.fileno(), fd, level, threads, _tree_of(tree), type)
            else:
                with tempfile.TemporaryFile() as packed:
                    _huff.hz_compress_fd(self._file.fileno(), packed.fileno(), level, threads, _tree_of(tree), type)
                    packed.seek(0)
                    while chunk := packed.read(_READ_BYTES):
                        out.write(chunk)
        self.close()

    def close(self):
        if self._file is not None:
            self._file.close()
        self._memory = bytearray()
        self._file = None
        self.size = 0


def _fd_of(file):
    """The descriptor of a file object that is a real file, or None."""
    try:
        fd = file.fileno()
    except (AttributeError, OSError, io.UnsupportedOperation, ValueError):
        return None
    return fd if isinstance(fd, int) and fd >= 0 else None


class Compressor:
    """Packs data given in pieces, as bz2.BZ2Compressor: ``compress(piece)``
    takes each (and returns b"", since .hz data begins with its text's length
    and CRC-32), ``flush()`` returns the .hz data of them all, the bytes of
    ``compress(all pieces)``.  The pieces wait in memory, or past 16 MiB in a
    temporary file."""

    def __init__(self, level=LEVEL_DEFAULT, threads=1, tree=None, type=None):
        _check_level(level)
        _tree_of(tree)
        _huff.check_type(type)
        self._options = (level, threads, tree, type)
        self._spool = _Spool()
        self._flushed = False

    def compress(self, data):
        if self._flushed:
            raise ValueError("Compressor has been flushed")
        self._spool.write(data)
        return b""

    def flush(self):
        if self._flushed:
            raise ValueError("Compressor has been flushed")
        self._flushed = True
        out = io.BytesIO()
        self._spool.pack_to(out, *self._options)
        return out.getvalue()


class Decompressor:
    """Expands .hz data given in pieces: ``decompress(piece)`` returns the
    text of the members complete so far, each checked against its length and
    CRC-32 (never text that is not), and ``flush()`` the rest once the data
    has ended, raising huff.Error when it was cut short.  The data of a member
    is held until the member is complete."""

    def __init__(self, threads=1, tree=None):
        _tree_of(tree)
        self._threads = threads
        self._tree = tree
        self._held = bytearray()
        self._tried = 0  # the held bytes when an expansion last found them cut short
        self.eof = False

    def decompress(self, data):
        if self.eof:
            raise EOFError("End of stream already reached")
        self._held += data
        # Tried again once the held data has doubled, so that a long member
        # arriving in small pieces is expanded a few times, not once a piece.
        if len(self._held) < 2 * self._tried:
            return b""
        return self._expand(final=False)

    def flush(self):
        if self.eof:
            return b""
        text = self._expand(final=True)
        self.eof = True
        return text

    def _expand(self, final):
        if not self._held:
            return b""
        tree = _tree_of(self._tree)
        if final:
            text = _huff.hz_decompress(self._held, self._threads, tree)
        else:
            text = _huff.hz_decompress_complete(self._held, self._threads, tree)
            if text is None:
                self._tried = len(self._held)
                return b""
        self._held = bytearray()
        self._tried = 0
        return text


class _Expansion(io.RawIOBase):
    """The text of a .hz file object, expanded by the library on a thread of
    its own into a pipe that this reads; a file object without a descriptor of
    its own is fed to the library through a second pipe by another thread."""

    def __init__(self, source, threads, tree):
        super().__init__()
        self._failure = None
        self._threads = []
        fd = _fd_of(source)
        if fd is not None and source.seekable():
            # The library reads the descriptor from where it stands, which a
            # buffered file object may have read past.
            os.lseek(fd, source.tell(), os.SEEK_SET)
        if fd is None:
            feed_read, feed_write = os.pipe()
            self._start(self._feed, source, feed_write)
            fd = feed_read
            self._feed_read = feed_read
        else:
            self._feed_read = None
        text_read, self._text_write = os.pipe()
        self._text = builtins.open(text_read, "rb", buffering=0)
        self._start(self._expand, fd, threads, tree)
        self.position = 0

    def _start(self, run, *args):
        thread = threading.Thread(target=run, args=args, daemon=True)
        thread.start()
        self._threads.append(thread)

    def _expand(self, fd, threads, tree):
        try:
            _huff.hz_decompress_fd(fd, self._text_write, threads, tree)
        except BaseException as failure:  # told to the reader at the end of the text
            self._failure = failure
        finally:
            os.close(self._text_write)
            if self._feed_read is not None:
                os.close(self._feed_read)

    @staticmethod
    def _feed(source, fd):
        try:
            with builtins.open(fd, "wb", buffering=0) as pipe:
                while chunk := source.read(_READ_BYTES):
                    pipe.write(chunk)
        except (BrokenPipeError, OSError, ValueError):
            pass  # the expansion stopped reading: it says why

    def readable(self):
        return True

    def tell(self):
        return self.position

    def readinto(self, room):
        count = self._text.readinto(room)
        if count == 0 and room:
            self._finish()
            if self._failure is not None:
                failure, self._failure = self._failure, None
                raise failure
        self.position += count or 0
        return count

    def _finish(self):
        for thread in self._threads:
            thread.join()
        self._threads = []

    def close(self):
        if not self.closed:
            self._text.close()  # a library still writing stops at the closed pipe
            self._finish()
        super().close()


class HzFile(io.BufferedIOBase):
    """A .hz file, opened for reading ("rb") or writing ("wb", "xb", "ab"), as
    gzip.GzipFile: ``read``, ``readinto``, ``readline``, iteration, ``seek``
    and ``tell`` (in the text) when reading; ``write`` and ``flush`` when
    writing.  Seeking back expands again from the start, as gzip does."""

    def __init__(self, filename=None, mode="rb", level=LEVEL_DEFAULT, fileobj=None, threads=1, tree=None,
                 type=None):
        if mode not in ("r", "rb", "w", "wb", "x", "xb", "a", "ab"):
            raise ValueError("Invalid mode: %r" % (mode,))
        self._writing = mode[0] != "r"
        if fileobj is None:
            fileobj = builtins.open(filename, mode[0] + "b")
            self._owned = fileobj
        else:
            self._owned = None
        self.name = getattr(fileobj, "name", filename if filename is not None else "")
        if isinstance(self.name, int):
            self.name = ""
        self.mode = "wb" if self._writing else "rb"
        self._fileobj = fileobj
        self._threads = threads
        self._tree = tree
        if self._writing:
            _check_level(level)
            _tree_of(tree)
            _huff.check_type(type)
            self._options = (level, threads, tree, type)
            self._spool = _Spool()
            self._members = 0
            self._written = 0
        else:
            self._start = fileobj.tell() if fileobj.seekable() else 0
            self._open_expansion()

    def _open_expansion(self):
        self._raw = _Expansion(self._fileobj, self._threads, _tree_of(self._tree))
        self._reader = io.BufferedReader(self._raw, _READ_BYTES)

    def _check_open(self):
        if self.closed:
            raise ValueError("I/O operation on closed file.")

    def _check_reading(self):
        self._check_open()
        if self._writing:
            raise io.UnsupportedOperation("read() on write-only HzFile object")

    def _check_writing(self):
        self._check_open()
        if not self._writing:
            raise io.UnsupportedOperation("write() on read-only HzFile object")

    def readable(self):
        self._check_open()
        return not self._writing

    def writable(self):
        self._check_open()
        return self._writing

    def seekable(self):
        self._check_open()
        return not self._writing and self._fileobj.seekable()

    def fileno(self):
        return self._fileobj.fileno()

    def read(self, size=-1):
        self._check_reading()
        return self._reader.read(size)

    def read1(self, size=-1):
        self._check_reading()
        return self._reader.read1(size)

    def readinto(self, room):
        self._check_reading()
        return self._reader.readinto(room)

    def readinto1(self, room):
        self._check_reading()
        return self._reader.readinto1(room)

    def peek(self, size=0):
        self._check_reading()
        return self._reader.peek(size)

    def readline(self, size=-1):
        self._check_reading()
        return self._reader.readline(size)

    def write(self, data):
        self._check_writing()
        written = self._spool.write(data)
        self._written += written
        return written

    def flush(self):
        """Writing: packs the text written since the last flush as a member
        of its own and writes it out; the file expands to all of them."""
        self._check_open()
        if self._writing:
            if self._spool.size > 0:
                self._pack()
            self._fileobj.flush()

    def _pack(self):
        self._spool.pack_to(self._fileobj, *self._options)
        self._members += 1

    def tell(self):
        self._check_open()
        if self._writing:
            return self._written
        return self._reader.tell()

    def seek(self, offset, whence=io.SEEK_SET):
        self._check_reading()
        if whence == io.SEEK_CUR:
            offset = self.tell() + offset
        elif whence == io.SEEK_END:
            # The length of the text is known only once it is read to its end.
            while self._reader.read(_READ_BYTES):
                pass
            offset = self.tell() + offset
        elif whence != io.SEEK_SET:
            raise ValueError("Invalid whence (%r, should be 0 or 1)" % (whence,))
        if offset < self.tell():
            if not self._fileobj.seekable():
                raise io.UnsupportedOperation("the .hz data cannot be read again from its start")
            self._reader.close()
            self._fileobj.seek(self._start)
            self._open_expansion()
        while self.tell() < offset:
            if not self._reader.read(min(_READ_BYTES, offset - self.tell())):
                break
        return self.tell()

    def close(self):
        if self.closed:
            return
        try:
            if self._writing:
                # An empty text is a member too, so that the file is .hz data.
                if self._spool.size > 0 or self._members == 0:
                    self._pack()
                self._spool.close()
                self._fileobj.flush()
            else:
                self._reader.close()
        finally:
            try:
                super().close()
            finally:
                if self._owned is not None:
                    self._owned.close()


def open(file, mode="rb", level=LEVEL_DEFAULT, encoding=None, errors=None, newline=None, threads=1, tree=None,
         type=None):
    """A .hz file as gzip.open opens a gzip file: ``file`` a name (str, bytes
    or a path) or a file object; ``mode`` "rb" (the default), "wb", "xb" or
    "ab" for bytes, or "rt", "wt", "xt", "at" for text through
    io.TextIOWrapper with encoding, errors and newline."""
    if "t" in mode:
        if "b" in mode:
            raise ValueError("Invalid mode: %r" % (mode,))
    else:
        if encoding is not None:
            raise ValueError("Argument 'encoding' not supported in binary mode")
        if errors is not None:
            raise ValueError("Argument 'errors' not supported in binary mode")
        if newline is not None:
            raise ValueError("Argument 'newline' not supported in binary mode")
    binary_mode = mode.replace("t", "")
    if isinstance(file, (str, bytes, os.PathLike)):
        binary = HzFile(file, binary_mode, level, threads=threads, tree=tree, type=type)
    elif hasattr(file, "read") or hasattr(file, "write"):
        binary = HzFile(None, binary_mode, level, file, threads=threads, tree=tree, type=type)
    else:
        raise TypeError("filename must be a str or bytes object, or a file")
    if "t" in mode:
        return io.TextIOWrapper(binary, encoding, errors, newline)
    return binary
