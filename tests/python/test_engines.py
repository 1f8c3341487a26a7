"""The engines: a zarr array stored with the numcodecs codec, .hz CSV files
through fsspec and pandas, and both computed on a real Dask cluster of two
worker processes, which find the codec and the "hz" compression with no
import of huff of their own; every result held against NumPy and pandas on
the raw data."""

import io
import sys

import numcodecs
import numpy as np
import pandas as pd
import pytest

import huff.hz as hz
from huff.numcodecs import Huffz

zarr = pytest.importorskip("zarr")


def test_the_codec_is_found_by_its_id_and_round_trips():
    codec = numcodecs.get_codec({"id": "huffz", "level": 9, "dtype": "bf16"})
    assert isinstance(codec, Huffz)
    assert codec.get_config() == {"id": "huffz", "level": 9, "threads": 1, "dtype": "bf16"}
    assert Huffz(dtype=np.dtype(">f8")).dtype == "f64be" and Huffz(dtype="<i2").dtype == "i16"
    assert Huffz(dtype="S3").dtype is None
    with pytest.raises(ValueError):
        Huffz(level=10)
    numbers = np.random.default_rng(5).normal(size=(300, 200)).astype("f4")
    packed = codec.encode(numbers)
    assert bytes(packed) == hz.compress(numbers, level=9, type="bf16")
    assert codec.decode(packed) == numbers.tobytes()
    out = np.empty_like(numbers)
    assert codec.decode(packed, out=out) is out and np.array_equal(out, numbers)


def test_fsspec_and_pandas_read_and_write_hz(tmp_path):
    import fsspec

    frame = pd.DataFrame({"n": range(1000), "word": ["w%d" % (k % 7) for k in range(1000)]})
    path = tmp_path / "x.csv.hz"
    with fsspec.open(str(path), "wt", compression="hz") as file:
        frame.to_csv(file, index=False)
    assert hz.decompress(path.read_bytes()) == frame.to_csv(index=False).encode()
    with fsspec.open(str(path), "rt", compression="infer") as file:
        pd.testing.assert_frame_equal(pd.read_csv(file), frame)
    pd.testing.assert_frame_equal(pd.read_csv(hz.open(path)), frame)

    # pandas gives the URL of an fsspec file system (s3://, memory://, but
    # not file://, which it opens itself) to fsspec with its storage_options.
    url = "memory://huff-tests/x.csv.hz"
    frame.to_csv(url, index=False, storage_options={"compression": "infer"})
    try:
        with fsspec.open(url, "rb") as file:
            assert hz.decompress(file.read()) == frame.to_csv(index=False).encode()
        pd.testing.assert_frame_equal(pd.read_csv(url, storage_options={"compression": "hz"}), frame)
    finally:
        fsspec.filesystem("memory").rm(url)


@pytest.fixture(scope="module")
def client():
    distributed = pytest.importorskip("distributed")
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                       dashboard_address=None, silence_logs=40)
    with cluster, distributed.Client(cluster) as client:
        yield client


def test_a_dask_cluster_computes_over_hz_data(client, tmp_path):
    import dask.array as da
    import dask.dataframe as dd

    # No worker has imported huff, nor fsspec's compressions.
    assert set(client.run(lambda: "huff" in sys.modules).values()) == {False}

    numbers = np.random.default_rng(1).normal(100, 15, size=(400, 300)).astype("f4")
    stored = zarr.open(str(tmp_path / "a.zarr"), mode="w", shape=numbers.shape, chunks=(100, 100), dtype="f4",
                       compressor=Huffz(level=6))
    stored[:] = numbers
    array = da.from_zarr(str(tmp_path / "a.zarr"))
    assert np.allclose(array.sum(axis=0).compute(), numbers.sum(axis=0, dtype="f8"), rtol=1e-5)
    assert array.max().compute() == numbers.max()

    (tmp_path / "logs").mkdir()
    frames = []
    for k in range(4):
        frame = pd.DataFrame({"host": ["h%d" % (i % 3) for i in range(500)], "bytes": np.arange(500) * (k + 1)})
        frames.append(frame)
        (tmp_path / "logs" / ("part%d.csv.hz" % k)).write_bytes(hz.compress(frame.to_csv(index=False).encode()))
    logs = dd.read_csv(str(tmp_path / "logs" / "*.csv.hz"))
    expected = pd.concat(frames).groupby("host")["bytes"].sum()
    pd.testing.assert_series_equal(logs.groupby("host")["bytes"].sum().compute(), expected)

    # The workers found the codec by its entry point and "hz" by the startup hook.
    found = client.run(lambda: (numcodecs.get_codec({"id": "huffz"}).codec_id,
                                "hz" in __import__("fsspec").compression.compr))
    assert set(found.values()) == {("huffz", True)}
