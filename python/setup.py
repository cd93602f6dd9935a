"""Builds libtarvik.so with the project's CMake and ships it inside the package.

`pip install --no-build-isolation python/` runs this from the source tree, so
the library's sources are one folder up. Everything built goes to
python/build, or to the folder TARVIK_BUILD_DIR names (the library's CMake
build in its cmake/ folder); CMAKE names the cmake program. The package's
version is the project's, from CMakeLists.txt, and its licence the
project's LICENSE.
"""

import os
import re
import shutil
import subprocess
from pathlib import Path

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent
LIBRARY = "libtarvik.so"
BUILD = Path(os.environ.get("TARVIK_BUILD_DIR") or HERE / "build").resolve()


class BuildWithLibrary(build_py):
    """The Python files, then the shared library and the licence beside them."""

    def run(self):
        super().run()
        built = build_library()
        package = Path(self.build_lib) / "tarvik"
        package.mkdir(parents=True, exist_ok=True)
        # The real file, not the soname links: the package loads it by path.
        shutil.copyfile(built, package / LIBRARY)
        os.chmod(package / LIBRARY, 0o755)
        shutil.copyfile(SOURCE / "LICENSE", package / "LICENSE")


def require_sources() -> None:
    if not (SOURCE / "CMakeLists.txt").is_file() or not (SOURCE / "include" / "tarvik.h").is_file():
        raise SystemExit(
            f"tarvik: the library's sources are not at {SOURCE}; "
            "install the package from the Tarvik source tree (pip install python/)"
        )


def project_version() -> str:
    """The VERSION of CMakeLists.txt's project(), the one source of it."""
    require_sources()
    text = (SOURCE / "CMakeLists.txt").read_text()
    match = re.search(r"\bproject\(\s*tarvik\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)\b", text)
    if not match:
        raise SystemExit(f"tarvik: no project(tarvik VERSION ...) in {SOURCE / 'CMakeLists.txt'}")
    return match.group(1)


def build_library() -> Path:
    require_sources()
    cmake = os.environ.get("CMAKE") or shutil.which("cmake")
    if not cmake:
        raise SystemExit("tarvik: cmake is needed to build libtarvik.so")
    build_dir = BUILD / "cmake"
    configure = [
        cmake, "-S", str(SOURCE), "-B", str(build_dir),
        "-DCMAKE_BUILD_TYPE=Release",
        "-DTARVIK_BUILD_TESTS=OFF", "-DTARVIK_BUILD_CLI=OFF", "-DTARVIK_BUILD_BENCHMARKS=OFF",
    ]
    if shutil.which("ninja") and not (build_dir / "CMakeCache.txt").exists():
        configure += ["-G", "Ninja"]
    subprocess.run(configure, check=True)
    subprocess.run([cmake, "--build", str(build_dir), "--target", "tarvik"], check=True)
    return (build_dir / "lib" / LIBRARY).resolve()


class BinaryDistribution(Distribution):
    """The wheel holds a compiled library, so it is tagged for this platform."""

    def has_ext_modules(self):
        return True


setup(
    version=project_version(),
    cmdclass={"build_py": BuildWithLibrary},
    distclass=BinaryDistribution,
    options={"build": {"build_base": str(BUILD)}, "egg_info": {"egg_base": str(BUILD)}},
)
