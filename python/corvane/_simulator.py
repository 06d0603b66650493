"""corvane.simulator(): the project's gateway simulator as a child process."""

import os
import shutil
import signal
import subprocess
import threading
import time
from pathlib import Path
from typing import Callable, List, Optional, Union

from . import _native

PROGRAM = "corvane-gatewaysim"


def find_simulator() -> str:
    """The simulator program: $CORVANE_GATEWAYSIM, else the one next to the
    library (or in the ``bin`` beside its ``lib``), else the one on PATH."""
    tried = []
    explicit = os.environ.get("CORVANE_GATEWAYSIM")
    if explicit:
        if os.access(explicit, os.X_OK):
            return explicit
        raise FileNotFoundError(f"CORVANE_GATEWAYSIM names {explicit}, which is not a program")
    try:
        here = Path(_native.library_path()).resolve().parent
        for folder in (here, here / "sim", here.parent / "bin"):
            candidate = folder / PROGRAM
            if os.access(candidate, os.X_OK):
                return str(candidate)
            tried.append(str(candidate))
    except OSError as error:  # no library: look on PATH only
        tried.append(f"next to the library ({error})")
    found = shutil.which(PROGRAM)
    if found:
        return found
    tried.append(f"{PROGRAM} on PATH")
    raise FileNotFoundError(f"{PROGRAM} not found; tried {', '.join(tried)}. "
                            "Set CORVANE_GATEWAYSIM to its path.")


class Simulator:
    """A running ``corvane-gatewaysim``. Entering it (``with``) starts the
    program and gives the path of the serial device it offers; leaving
    stops it.

    `rate` scales its traffic (0 sends none, ``"flood"`` as fast as the
    device takes it), `scenario` replaces the built-in traffic with a
    scenario file, `link` also makes that path a symbolic link to the
    device. While it runs, :attr:`output` holds the lines it printed: one
    for every command, frame or sentence it received. :meth:`pause` stops
    the program (it answers nothing) until :meth:`resume`.
    """

    def __init__(self, rate: Union[float, str, None] = None,
                 scenario: Optional[Union[str, "os.PathLike[str]"]] = None,
                 link: Optional[Union[str, "os.PathLike[str]"]] = None,
                 program: Optional[str] = None, start_timeout: float = 10.0) -> None:
        self.program = program or find_simulator()
        self.arguments: List[str] = []
        if rate is not None:
            self.arguments += ["--rate", str(rate)]
        if scenario is not None:
            self.arguments += ["--scenario", os.fspath(scenario)]
        if link is not None:
            self.arguments += ["--link", os.fspath(link)]
        self.start_timeout = start_timeout
        self.device: Optional[str] = None
        self.output: List[str] = []
        self._process: Optional["subprocess.Popen[str]"] = None
        self._changed = threading.Condition()
        self._reader: Optional[threading.Thread] = None
        self._paused = False

    @property
    def pid(self) -> Optional[int]:
        return self._process.pid if self._process else None

    def start(self) -> str:
        """Starts the program; returns the device path it printed first."""
        self._process = subprocess.Popen([self.program, *self.arguments], stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                         text=True, errors="replace")
        self._reader = threading.Thread(target=self._read, name="corvane-gatewaysim output",
                                        daemon=True)
        self._reader.start()
        with self._changed:
            self._changed.wait_for(lambda: self.device is not None or self._ended(),
                                   self.start_timeout)
        if self.device is None:
            error = self._stop()
            raise RuntimeError(f"{self.program} did not start: {error.strip() or 'no device'}")
        return self.device

    def _ended(self) -> bool:
        return self._process is None or self._process.poll() is not None

    def _read(self) -> None:
        assert self._process is not None and self._process.stdout is not None
        for line in self._process.stdout:
            with self._changed:
                if self.device is None:
                    self.device = line.strip()
                else:
                    self.output.append(line.rstrip("\n"))
                self._changed.notify_all()
        with self._changed:
            self._changed.notify_all()

    def wait_for_output(self, match: Union[str, Callable[[str], bool]],
                        timeout: float = 5.0) -> Optional[str]:
        """The first line printed that contains `match` (or for which it
        is true), waiting at most `timeout` seconds; None when none came."""
        if callable(match):
            test = match
        else:
            text = match

            def test(line: str) -> bool:
                return text in line
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for line in self.output:
                    if test(line):
                        return line
                left = deadline - time.monotonic()
                if left <= 0 or self._ended():
                    return None
                self._changed.wait(left)

    def pause(self) -> None:
        """Stops the program: it reads, answers and sends nothing. Returns
        once every thread of it has stopped (a stop signal takes effect a
        moment after it is sent: on a busy machine, long enough for the
        program to answer a command sent right after)."""
        if self._process is not None and not self._paused:
            self._process.send_signal(signal.SIGSTOP)
            self._paused = True
            tasks = f"/proc/{self._process.pid}/task"
            deadline = time.monotonic() + 5.0
            while time.monotonic() < deadline and not self._stopped(tasks):
                time.sleep(0.001)

    @staticmethod
    def _stopped(tasks: str) -> bool:
        """Whether every thread under /proc/PID/task is stopped; true where
        there is no /proc to tell."""
        try:
            for task in os.listdir(tasks):
                with open(os.path.join(tasks, task, "stat")) as stat:
                    # The state follows the command name, which is in brackets.
                    if stat.read().rsplit(")", 1)[1].split()[0] != "T":
                        return False
        except OSError:
            return True
        return True

    def resume(self) -> None:
        """Lets a paused program run on."""
        if self._process is not None and self._paused:
            self._process.send_signal(signal.SIGCONT)
            self._paused = False

    def _stop(self) -> str:
        process, self._process = self._process, None
        if process is None:
            return ""
        if process.poll() is None:
            if self._paused:
                process.send_signal(signal.SIGCONT)
                self._paused = False
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if self._reader is not None:
            self._reader.join(timeout=5)
        error = str(process.stderr.read()) if process.stderr else ""
        for stream in (process.stdout, process.stderr):
            if stream:
                stream.close()
        return error

    def stop(self) -> None:
        """Stops the program (SIGTERM, then SIGKILL after 10 s)."""
        self._stop()

    def __enter__(self) -> str:
        return self.start()

    def __exit__(self, *exc: object) -> None:
        self.stop()


def simulator(rate: Union[float, str, None] = None,
              scenario: Optional[Union[str, "os.PathLike[str]"]] = None,
              link: Optional[Union[str, "os.PathLike[str]"]] = None,
              program: Optional[str] = None) -> Simulator:
    """A context manager that starts the project's gateway simulator
    (``corvane-gatewaysim``) on a pseudo-terminal and yields the path of its
    device; the simulator stops when the block ends::

        with corvane.simulator() as device, corvane.Gateway(device) as gw:
            print(gw.hardware_info())

    See :class:`Simulator` for the options.
    """
    return Simulator(rate=rate, scenario=scenario, link=link, program=program)
