"""huff: Huffman coding of bytes, from Python.

``huff.hz`` reads and writes the .hz files of the huffz program (as ``gzip``
does gzip's); ``huff.Tree``, ``huff.encode`` and ``huff.decode`` are the bare
packed format of the huff program, for many short messages coded with one
tree that coder and reader share.  ``huff.numcodecs.Huffz`` is a codec for
zarr, and ``huff.fsspec`` makes ``fsspec.open(path, compression="hz")`` work.
Every failure raises ``huff.Error``."""

from huff import _huff
from huff._errors import (
    ArgumentError,
    Error,
    ErrorCode,
    OutOfMemoryError,
    OutputFullError,
    SystemFailure,
)

__all__ = ["Tree", "encode", "decode", "Error", "ErrorCode", "TREE_IMAGE_BYTES", "hz", "__version__"]

__version__ = _huff.version()

TREE_IMAGE_BYTES = _huff.TREE_IMAGE_BYTES


class Tree:
    """A code: the built-in tree, one fitted to a text or to counts, one read
    from a tree file or from its image in memory.  A Tree never changes, and
    may be used from any number of threads at once.

    ``Tree.from_text(sample)`` is exactly the tree that
    ``huff SAMPLE PACKED TREE g`` fits; ``Tree.from_text(sample,
    max_code_length=16)`` gives every byte value a code of at most 16 bits,
    for coding other messages than the sample."""

    __slots__ = ("_tree",)

    def __init__(self, _tree=None):
        self._tree = _tree if _tree is not None else _huff.Tree.builtin()

    @classmethod
    def builtin(cls):
        return cls(_huff.Tree.builtin())

    @classmethod
    def from_text(cls, text, max_code_length=None):
        return cls(_huff.Tree.from_text(text, max_code_length))

    @classmethod
    def from_counts(cls, counts, max_code_length=None):
        return cls(_huff.Tree.from_counts(list(counts), max_code_length))

    @classmethod
    def from_image(cls, image):
        return cls(_huff.Tree.from_image(image))

    @classmethod
    def from_code_lengths(cls, lengths):
        return cls(_huff.Tree.from_code_lengths(bytes(lengths)))

    @classmethod
    def load(cls, path):
        return cls(_huff.Tree.load(_path(path)))

    def save(self, path):
        self._tree.save(_path(path))

    def image(self):
        """The 2566 bytes of the tree file that ``save`` writes."""
        return self._tree.image()

    def code_lengths(self):
        """The 256 code lengths of a canonical tree, or None."""
        return self._tree.code_lengths()

    def code(self, byte):
        """The code of byte as '0' and '1' characters; '' without a leaf."""
        if not 0 <= byte <= 255:
            raise ArgumentError("byte %d is not one of 0 to 255" % byte, ErrorCode.BAD_ARGUMENT)
        return self._tree.code(byte)

    @property
    def id(self):
        """The identifier by which .hz data packed with this tree names it."""
        return self._tree.id()

    def __eq__(self, other):
        return isinstance(other, Tree) and self.image() == other.image()

    def __hash__(self):
        return hash(self.image())

    def __reduce__(self):
        return (Tree.from_image, (self.image(),))

    def __repr__(self):
        return "<huff.Tree %08x>" % self.id


def _path(path):
    import os

    return os.fsdecode(os.fspath(path))


def _tree_of(tree):
    if tree is None:
        return None
    if not isinstance(tree, Tree):
        raise TypeError("tree must be a huff.Tree, not %s" % type(tree).__name__)
    return tree._tree


def encode(data, tree=None):
    """The packed form of data: its codes, then a trailer byte; what the huff
    program writes.  ``data`` is any buffer (bytes, bytearray, memoryview, a
    numpy array), read where it lies."""
    return _huff.encode(data, _tree_of(tree) or _huff.Tree.builtin())


def decode(data, tree=None):
    """The text of packed data, as the huff program expands it."""
    return _huff.decode(data, _tree_of(tree) or _huff.Tree.builtin())


from huff import hz  # noqa: E402  (hz uses what is above)
