// A pseudo-terminal pair, for the gateway simulator, the tests and the
// benchmarks: the master side plays the gateway, the slave side is the serial
// device the library opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace corvane::platform {
class Event;
}

namespace corvane::devtools {

// What PseudoTerminal::Wait saw; several may be set at once.
struct PtyReadiness {
  bool readable = false;  // the slave side has written data
  bool writable = false;  // the master can take more bytes
  bool woken = false;     // the wake event is signalled
  bool failed = false;    // the master is closed or the wait failed
};

class PseudoTerminal {
 public:
  // Creates a pair with the master in raw mode. Null on failure.
  static std::unique_ptr<PseudoTerminal> Create();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // Path of the slave device, for example /dev/pts/7.
  const std::string& SlavePath() const { return slavePath_; }

  // Writes all bytes to the master side; false on failure.
  bool Write(const void* data, size_t count);
  // Reads what is available on the master side, waiting at most timeoutMs
  // for the first byte. Returns the number of bytes read, 0 on time-out, -1
  // when the pty has failed (for example the master was closed).
  long Read(void* buffer, size_t capacity, uint32_t timeoutMs);
  // Puts the line back into the terminal's usual cooked mode (canonical
  // input, echo, CR/LF translation, output processing), so that a test can
  // see that whoever opens the slave sets raw mode itself. False on failure.
  bool SetCookedMode();
  // The output baud rate now set on the line (by whoever opened the slave),
  // 0 when it cannot be read.
  uint32_t LineBaudRate() const;
  // Writes what fits now without waiting: the number of bytes taken (0 when
  // the pty is full), or -1 when the pty has failed.
  long WriteSome(const void* data, size_t count);
  // Waits at most timeoutMs until the master is readable, or writable when
  // wantWrite, or `wake` (may be null) is signalled.
  PtyReadiness Wait(bool wantWrite, platform::Event* wake, uint32_t timeoutMs);
  // True while some process holds the slave open. A new pair starts with
  // nobody connected.
  bool PeerConnected() const;
  // Discards what this side wrote and the slave has not read, once nobody
  // holds the slave (output that piled up then would otherwise reach the
  // next one to open it). What the slave wrote stays to be read: a peer
  // that writes and closes at once is still heard.
  void DiscardOutput();
  // Closes the master: the device vanishes for whoever holds the slave.
  void CloseMaster();
  bool IsOpen() const { return master_ >= 0; }
  // The master descriptor, for callers that poll it together with others.
  int MasterDescriptor() const { return master_; }

 private:
  PseudoTerminal(int master, std::string slavePath)
      : master_(master), slavePath_(std::move(slavePath)) {}
  int master_;
  std::string slavePath_;
};

}  // namespace corvane::devtools
