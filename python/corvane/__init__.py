"""CorvaneComms for Python: talk to a marine network gateway on a serial port.

::

    import corvane

    with corvane.Gateway("/dev/ttyUSB0") as gw:
        print(gw.hardware_info())
        for message in gw.n2k(timeout=5):
            print(message.pgn, message.data.hex())

A pure-Python package over the shared library ``libcorvanecomms`` (see
:mod:`corvane._native` for how it is found). Failures raise
:class:`CorvaneError`; device commands that get no reply raise
:class:`TimeoutError`.
"""

from ._dispatch import MessageIterator, MessageStream, Subscription
from ._errors import CorvaneError, ResultCode, TimeoutError, result_name, result_text
from ._gateway import (DEFAULT_TIMEOUT, Gateway, LinkStatus, Loading, LogFlags, Message,
                       OpenFailure, PgnLists, Statistics, library_version)
from ._messages import BstMessage, N2kMessage, Nmea0183Sentence
from ._native import LibraryNotFoundError
from ._ports import PortInfo, PortStatus, list_ports
from ._records import (BaudCodes, CanConfig, CanInfo, DataType, HardwareInfo, OperatingMode,
                       PgnEntry, PgnList, PgnListParams, PortBaud, PortCodes, ProductInfo,
                       ProfilerMeasurement, Reply, Route, RxPgn, StartupStatus, SystemStatus,
                       TimeProfile, TotalTime, TxPgn, can_baud_name, data_type_name, model_name,
                       uart_baud_name)
from ._simulator import Simulator, find_simulator, simulator
from . import n2k

__version__ = "1.1.0"

__all__ = [
    "BaudCodes", "BstMessage", "CanConfig", "CanInfo", "CorvaneError", "DEFAULT_TIMEOUT",
    "DataType", "Gateway", "HardwareInfo", "LibraryNotFoundError", "LinkStatus", "Loading",
    "LogFlags", "Message", "MessageIterator", "n2k", "OpenFailure", "Statistics", "library_version", "MessageStream", "N2kMessage", "Nmea0183Sentence",
    "OperatingMode", "PgnEntry", "PgnList", "PgnListParams", "PgnLists", "PortBaud",
    "PortCodes", "PortInfo", "PortStatus", "ProductInfo", "ProfilerMeasurement", "Reply",
    "ResultCode", "Route", "RxPgn", "Simulator", "StartupStatus", "Subscription",
    "SystemStatus", "TimeProfile", "TimeoutError", "TotalTime", "TxPgn", "can_baud_name",
    "data_type_name", "find_simulator", "list_ports", "model_name", "result_name",
    "result_text", "simulator", "uart_baud_name",
]
