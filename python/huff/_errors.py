"""The exceptions of huff: one class, Error, and the standard exception each
code is also a kind of, so that ``except ValueError`` and ``except OSError``
catch what they would catch from the standard library's modules."""

import enum


class ErrorCode(enum.IntEnum):
    """What went wrong: the values of the C interface's huff_result and of
    the C++ huff::ErrorCode, fixed for good."""

    SHORT_INPUT = 1
    NO_CODE = 2
    BAD_TREE = 3
    BAD_INPUT = 4
    OUTPUT_FULL = 5
    BAD_ARGUMENT = 6
    SYSTEM = 7
    OUT_OF_MEMORY = 8


class Error(Exception):
    """A failure of huff.  ``code`` says what went wrong (an ErrorCode);
    ``byte`` is the byte without a code for NO_CODE, and ``needed_tree`` the
    identifier of the tree that .hz data naming its tree needs."""

    def __init__(self, message, code=ErrorCode.BAD_INPUT, byte=None, needed_tree=None):
        super().__init__(message)
        self.code = ErrorCode(code)
        self.byte = byte
        self.needed_tree = needed_tree

    def __reduce__(self):
        # Across processes (a Dask worker's failure) as it was made.
        errno = getattr(self, "errno", 0) or 0
        return (error_of, (int(self.code), str(self.args[0]) if self.args else "", errno,
                           -1 if self.byte is None else self.byte, self.needed_tree))


class ArgumentError(Error, ValueError):
    """BAD_ARGUMENT: an argument out of its range."""


class OutputFullError(Error, ValueError):
    """OUTPUT_FULL: a buffer given for the result is too small."""


class SystemFailure(Error, OSError):
    """SYSTEM: the system refused; ``errno`` says why."""

    def __init__(self, message, code=ErrorCode.SYSTEM, errno=0, **details):
        Error.__init__(self, message, code, **details)
        self.errno = errno
        self.strerror = message


class OutOfMemoryError(Error, MemoryError):
    """OUT_OF_MEMORY."""


_CLASSES = {
    ErrorCode.BAD_ARGUMENT: ArgumentError,
    ErrorCode.OUTPUT_FULL: OutputFullError,
    ErrorCode.SYSTEM: SystemFailure,
    ErrorCode.OUT_OF_MEMORY: OutOfMemoryError,
}


def error_of(code, message, system_error=0, byte=-1, needed_tree=None):
    """The exception of a failure of the library, as the binding raises it."""
    code = ErrorCode(code)
    details = {"byte": byte if byte >= 0 else None, "needed_tree": needed_tree}
    if code == ErrorCode.SYSTEM:
        return SystemFailure(message, code, errno=system_error, **details)
    return _CLASSES.get(code, Error)(message, code, **details)


for _class in (ErrorCode, Error, ArgumentError, OutputFullError, SystemFailure, OutOfMemoryError):
    _class.__module__ = "huff"
