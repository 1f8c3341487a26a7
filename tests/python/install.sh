#!/usr/bin/env bash
# Installs the Python package as a user installs it, into a fresh virtual
# environment of Debian's Python that sees the system's packages (numpy,
# zarr, numcodecs, fsspec, pandas, dask): pip install --no-build-isolation,
# from a copy of python/ so that the sources stay clean, its extension taken
# from this build folder.  The tests then run in that environment, where the
# package's entry point and startup hook are what a user's are.
#
#   install.sh BUILD_FOLDER SOURCE_FOLDER PYTHON
set -euo pipefail
build=$1
source=$2
python=$3
venv=$build/python-venv
rm -rf "$venv" "$build/python-package"
"$python" -m venv --system-site-packages "$venv"
cp -r "$source/python" "$build/python-package"
rm -rf "$build/python-package/build" "$build/python-package"/*.egg-info
export HUFF_BUILD_DIR=$build HUFF_SOURCE_DIR=$source PIP_DISABLE_PIP_VERSION_CHECK=1
"$venv/bin/python" -m pip install --quiet --no-build-isolation --no-index "$build/python-package"
"$venv/bin/python" -c 'import huff; print("installed huff", huff.__version__, "from", huff.__file__)'
