"""The "hz" compression of fsspec: ``fsspec.open(path, compression="hz")``,
and "infer" for names ending in .hz, read and write .hz files through
huff.hz.open, so that Dask's ``dask.dataframe.read_csv("logs/*.csv.hz")``
reads them.

It is registered the moment fsspec's compressions are imported, in every
Python process of an environment where the package is installed (Dask's
workers too, with nothing imported in them by hand): the package installs
``huff-fsspec.pth``, which Python runs at startup, and which watches for
``fsspec.compression`` (see huff_fsspec_hook.py) without importing huff
until then.  ``register()`` does it by hand where the package is not
installed so."""

__all__ = ["register", "open_hz"]


def open_hz(infile, mode="rb", **kwargs):
    """The file object that fsspec wraps around infile for compression "hz"."""
    from huff import hz

    return hz.HzFile(None, mode[0] + "b", fileobj=infile, **kwargs)


def register():
    """Registers "hz" with fsspec, once; later calls do nothing."""
    import importlib

    # Imported by module name: while fsspec itself is being imported, its
    # package has no attribute for the module yet.
    compression = importlib.import_module("fsspec.compression")
    if "hz" not in compression.compr:
        compression.register_compression("hz", open_hz, "hz")
