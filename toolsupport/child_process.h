// Programs that a tool runs beside itself, for example the gateway simulator
// that `vcomms demo` starts, talks to and stops again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane::toolsupport {

// The program `name` as a tool finds it: the file of that name in the
// directory of the running executable (/proc/self/exe, links resolved), else
// the first executable file of that name in a directory of PATH. Empty when
// neither has one.
std::string FindProgram(const std::string& name);

// How a child process ended.
struct ChildExit {
  bool exited = false;  // it exited by itself, with `code`
  int code = 0;
  int signal = 0;  // else the signal that ended it
};

// "exited with status N" or "ended by signal N (NAME)".
std::string Describe(const ChildExit& exit);

class ChildProcess {
 public:
  // How long Stop waits after SIGTERM before it sends SIGKILL.
  static constexpr uint32_t kStopGraceMs = 3000;

  enum class ReadResult {
    kLine,       // a whole line was read
    kTimeout,    // no whole line within the time-out
    kCancelled,  // the caller's cancel check said so
    kEnded,      // the child closed its output (it has ended, as a rule)
  };

  // Starts `program` (a path) with `arguments`. Its standard input is
  // /dev/null, its standard output a pipe that ReadLine reads, its standard
  // error this process's. It runs in a process group of its own, so that a
  // Ctrl+C at the terminal reaches only this process, which then stops the
  // child; and it is sent SIGTERM if the thread that started it ends (so the
  // process, however abruptly) while the child still runs. Null, with the
  // reason in `error`, when the program cannot be run.
  static std::unique_ptr<ChildProcess> Start(const std::string& program,
                                             const std::vector<std::string>& arguments,
                                             std::string* error = nullptr);

  // Stops the child (Stop) unless that was done already.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads the next line of the child's standard output into `line` (without
  // the line end), waiting at most `timeoutMs`. `cancelled` (may be empty)
  // is asked at least every 100 ms; the wait ends when it returns true.
  ReadResult ReadLine(std::string& line, uint32_t timeoutMs,
                      const std::function<bool()>& cancelled = {});

  // Ends the child: SIGTERM, then a wait of at most `graceMs`, then SIGKILL
  // and a wait for that. Returns how it ended; a second call returns the
  // same at once.
  ChildExit Stop(uint32_t graceMs = kStopGraceMs);

  // True once the child has ended; collects its exit status then. Does not
  // wait.
  bool Ended();

  int Pid() const { return pid_; }

 private:
  ChildProcess(int pid, int output) : pid_(pid), output_(output) {}
  bool Reap(bool wait);

  int pid_;
  int output_;           // read end of the child's standard output, -1 once closed
  std::string pending_;  // bytes read after the last line handed out
  bool reaped_ = false;
  ChildExit exit_;
};

}  // namespace corvane::toolsupport
