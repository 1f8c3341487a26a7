"""Registers huff's "hz" compression with fsspec as soon as fsspec's
compressions are imported, in every process of the environment: Python runs
this at startup through huff-fsspec.pth.  Nothing is imported here but the
import machinery, so a process that never uses fsspec pays nothing more."""

import importlib.abc
import importlib.machinery
import sys

_WATCHED = "fsspec.compression"


class _AfterImport(importlib.abc.MetaPathFinder):
    """Finds fsspec.compression as the other finders do, and has its module
    register "hz" once it has run."""

    def find_spec(self, name, path, target=None):
        if name != _WATCHED:
            return None
        for finder in sys.meta_path:
            if finder is self:
                continue
            spec = finder.find_spec(name, path, target) if hasattr(finder, "find_spec") else None
            if spec is not None and spec.loader is not None and hasattr(spec.loader, "exec_module"):
                spec.loader = _Registering(spec.loader)
                return spec
        return None


class _Registering(importlib.abc.Loader):
    def __init__(self, loader):
        self._loader = loader

    def create_module(self, spec):
        return self._loader.create_module(spec)

    def exec_module(self, module):
        self._loader.exec_module(module)
        try:
            from huff import fsspec as huff_fsspec

            huff_fsspec.register()
        except Exception:  # a broken huff must not break fsspec
            pass


def install():
    if _WATCHED in sys.modules:
        try:
            from huff import fsspec as huff_fsspec

            huff_fsspec.register()
        except Exception:
            pass
    elif not any(isinstance(finder, _AfterImport) for finder in sys.meta_path):
        sys.meta_path.insert(0, _AfterImport())
