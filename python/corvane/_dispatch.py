"""How the library's callback threads reach Python.

The library calls C function pointers on threads of its own: a receive
callback per message kind while its receive queue holds records, and a
decode callback when a reply is complete or timed out. Two ctypes callback
objects serve every instance for the life of the interpreter, so that no
function pointer the library holds can outlive the code it points at; the
context value the library passes back is a number that names the Python
object to call, looked up in a table of weak references, so that an
unregistered or collected target is simply not called.

Each message kind of a link is a `Family`: it drains its receive queue on
the library's thread and hands every message to its subscribers (callbacks,
iterators, asyncio streams). Iterators and streams are held weakly, so that
one the program dropped stops receiving; callbacks are held until they are
cancelled or the link closes.
"""

import asyncio
import collections
import ctypes
import itertools
import logging
import threading
import time
import weakref
from typing import (Any, AsyncIterator, Callable, Deque, Generic, Iterable, Iterator, Optional,
                    Tuple, TypeVar, Union)

from . import _native

log = logging.getLogger("corvane")

T = TypeVar("T")

_targets: "weakref.WeakValueDictionary[int, Any]" = weakref.WeakValueDictionary()
_numbers = itertools.count(1)
_local = threading.local()


def register(target: Any) -> int:
    """A context number under which the thunks find `target` (held weakly)."""
    number = next(_numbers)
    _targets[number] = target
    return number


def unregister(number: int) -> None:
    _targets.pop(number, None)


def in_library_thread() -> bool:
    """Whether the calling thread is inside one of the library's callbacks."""
    return getattr(_local, "depth", 0) > 0


def _enter() -> None:
    _local.depth = getattr(_local, "depth", 0) + 1


def _leave() -> None:
    _local.depth -= 1


def _on_rx(context: int) -> None:
    _enter()
    try:
        family = _targets.get(context)
        if family is not None:
            family.drain()
    except BaseException:  # nothing may travel back into the library
        log.exception("corvane: failure in a receive callback")
    finally:
        _leave()


def _on_decode(context: int, data_type: int, status: int) -> None:
    _enter()
    try:
        link = _targets.get(context)
        if link is not None:
            link.on_decode(data_type, status)
    except BaseException:
        log.exception("corvane: failure in a decode callback")
    finally:
        _leave()


#: The two function pointers every registration passes; never freed.
RX_THUNK = _native.RxCallback(_on_rx)
DECODE_THUNK = _native.DecodeCallback(_on_decode)


class _Held:
    """A subscriber held strongly; called like a weak reference."""

    __slots__ = ("target",)

    def __init__(self, target: Any) -> None:
        self.target = target

    def __call__(self) -> Any:
        return self.target


_Entry = Union[_Held, "weakref.ReferenceType[Any]"]


class Family:
    """One message kind of a link: its receive queue, the conversion of its
    records and its subscribers."""

    def __init__(self, kind: str, handle: int, read: Callable[..., int],
                 set_callback: Callable[..., int], flush: Callable[[int], int],
                 record_type: type, convert: Callable[[Any], Any]) -> None:
        self.kind = kind
        self.handle = handle
        self._read = read
        self._set_callback = set_callback
        self._flush = flush
        self._record = record_type()  # calls for one queue never overlap
        self._convert = convert
        self._entries: Tuple[_Entry, ...] = ()
        self._lock = threading.RLock()
        self._context: Optional[int] = None
        self._ended = False
        self._stopping = False

    def add(self, subscriber: Any, strong: bool) -> None:
        entry: _Entry = _Held(subscriber) if strong else weakref.ref(subscriber)
        with self._lock:
            if self._ended:
                subscriber.end()
                return
            self._entries += (entry,)
            first = self._context is None
            if first:
                self._context = register(self)
        if first:
            # Messages queued before anyone listened are not delivered: a
            # subscriber sees what arrives after it subscribed.
            self._flush(self.handle)
            code = self._set_callback(self.handle, RX_THUNK, self._context)
            if code != _native.RC_OK:
                from ._errors import CorvaneError
                raise CorvaneError(code, f"cannot receive {self.kind}")

    def remove(self, subscriber: Any) -> None:
        with self._lock:
            self._entries = tuple(e for e in self._entries
                                  if e() is not None and e() is not subscriber)

    def drain(self) -> None:
        """Reads every queued record and hands each message on (on the
        library's thread)."""
        record = self._record
        pointer = ctypes.byref(record)
        while not self._stopping and self._read(self.handle, pointer) == _native.RC_OK:
            message = self._convert(record)
            dead = False
            for entry in self._entries:
                subscriber = entry()
                if subscriber is None:
                    dead = True
                else:
                    subscriber.deliver(message)
            if dead:
                with self._lock:
                    self._entries = tuple(e for e in self._entries if e() is not None)

    def stop(self) -> None:
        """Stops the library's calls; the link is about to close."""
        self._stopping = True
        with self._lock:
            context, self._context = self._context, None
        if context is not None:
            self._set_callback(self.handle, _native.NO_RX_CALLBACK, 0)
            unregister(context)

    def end(self) -> None:
        """Ends every subscriber: the link has closed."""
        with self._lock:
            self._ended = True
            entries, self._entries = self._entries, ()
        for entry in entries:
            subscriber = entry()
            if subscriber is not None:
                subscriber.end()


class _Subscriber:
    """What every subscriber has: the families it listens to."""

    def __init__(self, families: Iterable[Family]) -> None:
        self._families = tuple(families)

    def _subscribe(self, strong: bool) -> None:
        for family in self._families:
            family.add(self, strong)

    def _unsubscribe(self) -> None:
        for family in self._families:
            family.remove(self)


class Subscription(_Subscriber):
    """A callback registered with ``on_n2k`` and its siblings. It is called
    on a thread of the library's own, once per message, in order; an
    exception it raises is logged (logger ``"corvane"``) and the link keeps
    running: the first with its traceback, later ones as a count at most
    once every `REPEAT_INTERVAL` seconds, so that a callback that fails on
    every message does not flood the log. :meth:`cancel` (or leaving a
    ``with`` block) removes it. A `callback` that cannot be called is
    refused with TypeError."""

    #: Seconds between two log lines that count a callback's repeated failures.
    REPEAT_INTERVAL = 5.0

    def __init__(self, families: Iterable[Family], callback: Callable[[Any], Any]) -> None:
        if not callable(callback):
            raise TypeError("the callback must be callable, not %r" % (callback,))
        super().__init__(families)
        self.callback = callback
        self._failures = 0        # exceptions raised so far
        self._unreported = 0      # of those, not yet in a log line
        self._reported_at = 0.0   # when the last log line was written
        self._failure_lock = threading.Lock()
        self._subscribe(strong=True)

    def deliver(self, message: Any) -> None:
        try:
            self.callback(message)
        except Exception:
            self._log_failure()

    def _log_failure(self) -> None:
        now = time.monotonic()
        with self._failure_lock:
            self._failures += 1
            first = self._failures == 1
            if not first:
                self._unreported += 1
                if now - self._reported_at < self.REPEAT_INTERVAL:
                    return
            count, self._unreported = self._unreported, 0
            self._reported_at = now
        if first:
            log.exception("corvane: the callback %r raised; the link keeps running",
                          self.callback)
        else:
            log.error("corvane: the callback %r raised %d more time%s (%d in all); "
                      "the link keeps running", self.callback, count,
                      "" if count == 1 else "s", self._failures)

    def end(self) -> None:
        pass

    def cancel(self) -> None:
        """Removes the callback; it is not called again once a call that
        is running has returned."""
        self._unsubscribe()

    def __enter__(self) -> "Subscription":
        return self

    def __exit__(self, *exc: object) -> None:
        self.cancel()


class _Buffer:
    """The messages waiting for an iterator or a stream; the oldest is
    dropped when it is full (counted in `dropped`)."""

    def __init__(self, maxsize: int) -> None:
        self._messages: Deque[Any] = collections.deque(maxlen=maxsize)
        self.dropped = 0

    def push(self, message: Any) -> None:
        if len(self._messages) == self._messages.maxlen:
            self.dropped += 1
        self._messages.append(message)


class MessageIterator(_Subscriber, _Buffer, Iterator[T], Generic[T]):
    """The messages of one or more kinds as they arrive. Iteration ends when
    no message came for `timeout` seconds (None: wait for ever), when the
    gateway closes, or on :meth:`close`. At most `maxsize` messages wait;
    beyond that the oldest are dropped and counted in ``dropped``."""

    def __init__(self, families: Iterable[Family], timeout: Optional[float],
                 maxsize: int) -> None:
        _Subscriber.__init__(self, families)
        _Buffer.__init__(self, maxsize)
        self.timeout = timeout
        self._changed = threading.Condition(threading.Lock())
        self._ended = False
        self._subscribe(strong=False)

    def deliver(self, message: Any) -> None:
        with self._changed:
            self.push(message)
            self._changed.notify()

    def end(self) -> None:
        with self._changed:
            self._ended = True
            self._changed.notify_all()

    def close(self) -> None:
        """Stops receiving; what is still waiting is discarded."""
        self._unsubscribe()
        self.end()

    def __iter__(self) -> "MessageIterator[T]":
        return self

    def __next__(self) -> T:
        with self._changed:
            self._changed.wait_for(lambda: self._messages or self._ended, self.timeout)
            if self._messages:
                message: T = self._messages.popleft()
                return message
        self.close()
        raise StopIteration

    def __enter__(self) -> "MessageIterator[T]":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()


class MessageStream(_Subscriber, _Buffer, AsyncIterator[T], Generic[T]):
    """The messages of one or more kinds for ``async for``. Each message is
    handed to the event loop that made the stream with
    ``loop.call_soon_threadsafe``, so nothing blocks the loop. Iteration ends
    when the gateway closes or on :meth:`aclose`; use ``asyncio.wait_for``
    for a time-out. At most `maxsize` messages wait; beyond that the oldest
    are dropped and counted in ``dropped``."""

    def __init__(self, families: Iterable[Family], maxsize: int) -> None:
        _Subscriber.__init__(self, families)
        _Buffer.__init__(self, maxsize)
        self._loop = asyncio.get_running_loop()
        self._waiter: Optional["asyncio.Future[None]"] = None
        self._ended = False
        self._subscribe(strong=False)

    # On the library's thread.
    def deliver(self, message: Any) -> None:
        self._to_loop(self._put, message)

    def end(self) -> None:
        self._to_loop(self._finish)

    def _to_loop(self, function: Callable[..., None], *args: Any) -> None:
        try:
            self._loop.call_soon_threadsafe(function, *args)
        except RuntimeError:  # the loop is closed: nobody will read
            self._unsubscribe()

    # On the event loop.
    def _wake(self) -> None:
        if self._waiter is not None and not self._waiter.done():
            self._waiter.set_result(None)

    def _put(self, message: Any) -> None:
        self.push(message)
        self._wake()

    def _finish(self) -> None:
        self._ended = True
        self._wake()

    def __aiter__(self) -> "MessageStream[T]":
        return self

    async def __anext__(self) -> T:
        while not self._messages:
            if self._ended:
                raise StopAsyncIteration
            self._waiter = self._loop.create_future()
            try:
                await self._waiter
            finally:
                self._waiter = None
        message: T = self._messages.popleft()
        return message

    async def aclose(self) -> None:
        """Stops receiving; what is still waiting is discarded."""
        self._unsubscribe()
        self._finish()

    async def __aenter__(self) -> "MessageStream[T]":
        return self

    async def __aexit__(self, *exc: object) -> None:
        await self.aclose()
