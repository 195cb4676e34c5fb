"""The build of `python3 -m pip install --no-build-isolation .` (metadata in
pyproject.toml): CMake configures the project for the interpreter running pip
(Python3_EXECUTABLE = sys.executable, so the module's ABI and file name are
that interpreter's) and builds the one target qekit_python, the compiled
module qekit._qekit; the pure-Python files come from python/qekit, and the
shipped data, CMake's install component "data" (what `cmake --install` puts
into share/qekit), goes into the package beside the module, the first folder
the module's data search tries (datapath/DataPath.cpp)."""

import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


class CMakeModule(Extension):
    """The module CMake builds: no sources for setuptools to compile."""

    def __init__(self, name: str, target: str):
        super().__init__(name, sources=[])
        self.target = target


class BuildWithCMake(build_ext):
    def build_extension(self, ext: CMakeModule) -> None:
        build = Path(self.build_temp).resolve() / "cmake"
        cache = build / "CMakeCache.txt"
        # A build folder configured for another interpreter starts afresh:
        # its cached Python paths are not that interpreter's.
        if cache.is_file() and f"Python3_EXECUTABLE:FILEPATH={sys.executable}\n" not in cache.read_text():
            shutil.rmtree(build)
        options = ["-G", "Ninja"] if shutil.which("ninja") else []
        options += ["-DCMAKE_BUILD_TYPE=Release", "-DQEKIT_BUILD_TESTS=OFF", "-DQEKIT_REQUIRE_PYTHON=ON",
                    "-DCMAKE_INSTALL_DATADIR=share", f"-DPython3_EXECUTABLE={sys.executable}"]
        # pybind11 from this interpreter when it ships its CMake files (pip's
        # pybind11 does, Debian's python3-pybind11 leaves them to pybind11-dev).
        try:
            import pybind11

            if (Path(pybind11.get_cmake_dir()) / "pybind11Config.cmake").is_file():
                options.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass
        self._run(["cmake", "-S", str(ROOT), "-B", str(build), *options])
        self._run(["cmake", "--build", str(build), "--target", ext.target])
        built = sorted((build / "python" / "qekit").glob("_qekit.*so"))
        if len(built) != 1:
            sys.exit(f"setup.py: expected one compiled module in {build / 'python' / 'qekit'}, found {built}")
        destination = Path(self.get_ext_fullpath(ext.name))
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], destination)
        # The data beside it, afresh each time: a file since removed from the
        # sources must not ship.
        staged = build / "data-install"
        shutil.rmtree(staged, ignore_errors=True)
        self._run(["cmake", "--install", str(build), "--component", "data", "--prefix", str(staged)])
        for folder in ("data", "examples"):
            shutil.rmtree(destination.parent / folder, ignore_errors=True)
            shutil.copytree(staged / "share" / "qekit" / folder, destination.parent / folder)

    @staticmethod
    def _run(command) -> None:
        print(" ".join(command), flush=True)
        if subprocess.run(command).returncode != 0:
            sys.exit(f"setup.py: failed: {' '.join(command)}")


setup(ext_modules=[CMakeModule("qekit._qekit", target="qekit_python")],
      cmdclass={"build_ext": BuildWithCMake})
