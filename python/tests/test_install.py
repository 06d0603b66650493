"""The package as a user installs it: pip without a package index into a
virtual environment, then used from there; and the order in which it
looks for the library."""

import os
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import corvane

SOURCE = Path(corvane.__file__).resolve().parents[1]  # python/


@pytest.fixture(scope="module")
def installed(tmp_path_factory, built_library):
    """A virtual environment with the package installed by pip, with no
    index and no build isolation, from a copy of python/ that carries the
    built libraries (the link library and the decoder) in corvane/lib/ as
    bundled copies."""
    work = tmp_path_factory.mktemp("install")
    tree = work / "source"
    shutil.copytree(SOURCE, tree, ignore=shutil.ignore_patterns(
        "__pycache__", "build", "*.egg-info", "tests"))
    (tree / "corvane" / "lib").mkdir()
    shutil.copy(built_library, tree / "corvane" / "lib" / "libcorvanecomms.so.1")
    shutil.copy(os.environ["CORVANE_N2K_LIBRARY"],
                tree / "corvane" / "lib" / "libcorvane-n2k.so.1")
    venv = work / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip",
                    str(venv)], check=True)
    python = venv / "bin" / "python"
    pip = subprocess.run([str(python), "-m", "pip", "install", "--no-index",
                          "--no-build-isolation", "--quiet", str(tree)],
                         capture_output=True, text=True)
    assert pip.returncode == 0, pip.stdout + pip.stderr
    return python, work


def run(python, work, code, **environment):
    """Runs `code` in the installed package's interpreter, in a clean
    environment but for the variables given."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("CORVANE_LIBRARY", "CORVANE_N2K_LIBRARY", "CORVANE_GATEWAYSIM",
                        "LD_LIBRARY_PATH", "PYTHONPATH")}
    env.update(environment)
    return subprocess.run([str(python), "-c", textwrap.dedent(code)], cwd=work, env=env,
                          capture_output=True, text=True, timeout=60)


def test_the_installed_package_talks_to_the_simulator(installed, built_library):
    python, work = installed
    done = run(python, work, """
        import pathlib, sys, corvane
        package = pathlib.Path(corvane.__file__).parent
        assert package.is_relative_to(sys.prefix), package
        assert (package / "py.typed").exists()
        print(corvane.find_simulator())  # the one of the library's build
        with corvane.simulator() as device, corvane.Gateway(device) as gw:
            print(gw.hardware_info().model_id, next(gw.n2k(timeout=3)).pgn > 0)
            # The decoder is the copy installed with the package.
            print(corvane.n2k.library_path().startswith(str(package)),
                  next(m for m in gw.n2k(timeout=3) if m.pgn == 127250).name)
        """, CORVANE_LIBRARY=built_library)
    assert done.stderr == ""
    simulator, result, decoded = done.stdout.splitlines()
    assert os.path.samefile(simulator, os.environ["CORVANE_GATEWAYSIM"])
    assert result == "14 True"
    assert decoded == "True Vessel Heading"


def library_lookup(python, work, **environment):
    done = run(python, work, """
        import corvane._native as n
        try:
            print(n.library_path())
        except n.LibraryNotFoundError as error:
            print("error:", error)
        """, **environment)
    assert done.returncode == 0, done.stderr
    return done.stdout.strip()


def test_the_library_is_found_by_variable_then_bundled_copy_then_system(installed,
                                                                        built_library):
    python, work = installed
    bundled = run(python, work, "import corvane._native as n; print(n.BUNDLED_DIR)")
    bundled_copy = Path(bundled.stdout.strip()) / "libcorvanecomms.so.1"
    build_dir = os.path.dirname(built_library)

    # The variable wins, and only it is tried.
    missing = str(work / "nowhere" / "libcorvanecomms.so.1")
    assert library_lookup(python, work, CORVANE_LIBRARY=missing) == \
        f"error: libcorvanecomms cannot be loaded; tried CORVANE_LIBRARY ({missing}): no such " \
        "file. Set CORVANE_LIBRARY to the library's path, or install the library."
    assert library_lookup(python, work, CORVANE_LIBRARY=built_library,
                          LD_LIBRARY_PATH=build_dir) == built_library
    # Then the copy installed with the package.
    assert library_lookup(python, work, LD_LIBRARY_PATH=build_dir) == str(bundled_copy)
    # Then the system's, where the loader finds it.
    bundled_copy.unlink()
    system = library_lookup(python, work, LD_LIBRARY_PATH=build_dir)
    assert os.path.samefile(system, built_library)
    # Nowhere: the error names each place tried.
    error = library_lookup(python, work)
    assert error.startswith("error: libcorvanecomms cannot be loaded; tried the copy installed "
                            f"with the package ({bundled_copy}): no such file; the system's "
                            "library (libcorvanecomms.so.1): "), error


USER_PROGRAM = '''
import corvane

def model(device: str) -> int:
    with corvane.Gateway(device) as gw:
        info: corvane.HardwareInfo = gw.hardware_info(timeout=1.5)
        for message in gw.n2k(timeout=1):
            print(message.pgn + message.priority, message.data.hex())
            fields = message.fields
            if fields is not None:
                print(sorted(fields), corvane.n2k.text(message.pgn, message.data))
        return info.model_id
'''


def test_a_program_using_the_installed_package_type_checks(installed):
    # mypy reads the installed package's annotations (py.typed): a correct
    # program passes --strict, and a wrong use of a returned value is caught.
    python, work = installed
    (work / "good.py").write_text(USER_PROGRAM)
    (work / "bad.py").write_text(USER_PROGRAM.replace("message.pgn + message.priority",
                                                      "message.pgn + message.text"))
    checks = {}
    for name in ("good.py", "bad.py"):
        done = subprocess.run([str(python), "-m", "mypy", "--strict", "--no-incremental",
                               "--cache-dir", os.devnull, name], cwd=work,
                              capture_output=True, text=True, timeout=120)
        checks[name] = (done.returncode, done.stdout)
    assert checks["good.py"][0] == 0, checks["good.py"][1]
    assert checks["bad.py"][0] == 1
    assert '"N2kMessage" has no attribute "text"' in checks["bad.py"][1]
