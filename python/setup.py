"""Builds the package's extension, huff._huff, with the project's own CMake
build (python/CMakeLists.txt, the target huff_python), so that pip and CMake
make one module; installs huff-fsspec.pth beside the package.

    pip install --no-build-isolation ./python

configures a build of the library of its own (Release, no tests) under
build/; HUFF_BUILD_DIR names a build folder configured with -DHUFF_PYTHON=ON
to take the module from instead, and HUFF_SOURCE_DIR the project's sources
where this folder is not inside them."""

import glob
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.environ.get("HUFF_SOURCE_DIR", os.path.join(HERE, "..")))


def version():
    with open(os.path.join(SOURCE, "huff", "version.h")) as header:
        parts = dict(re.findall(r"#define HUFF_VERSION_(MAJOR|MINOR|PATCH) (\d+)", header.read()))
    return "%s.%s.%s" % (parts["MAJOR"], parts["MINOR"], parts["PATCH"])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.environ.get("HUFF_BUILD_DIR")
        if not build:
            build = os.path.join(HERE, "build", "cmake")
            subprocess.check_call(["cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                                   "-DHUFF_TESTS=OFF", "-DHUFF_BENCH=OFF", "-DHUFF_PYTHON=ON",
                                   "-DPython_EXECUTABLE=" + sys.executable])
        subprocess.check_call(["cmake", "--build", build, "--target", "huff_python", "-j", str(os.cpu_count() or 2)])
        built = glob.glob(os.path.join(build, "python", "huff", "_huff*.so"))
        if len(built) != 1:
            raise RuntimeError("the build made no single huff/_huff module: %s" % built)
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built[0], target)


class WithStartupHook(build_py):
    """The .pth file goes beside the packages, where Python's startup finds it."""

    def run(self):
        super().run()
        self.copy_file(os.path.join(HERE, "huff-fsspec.pth"), os.path.join(self.build_lib, "huff-fsspec.pth"))


setup(
    version=version(),
    ext_modules=[Extension("huff._huff", sources=[])],
    cmdclass={"build_ext": CMakeBuild, "build_py": WithStartupHook},
)
