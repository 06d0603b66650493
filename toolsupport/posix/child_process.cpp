// Child processes on POSIX: fork and exec, with a pipe for the child's
// output and a second, close-on-exec pipe through which a failed exec
// reports its errno (a successful exec closes it without a word).
#include "toolsupport/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace corvane::toolsupport {

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string ExecutableDirectory() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  const std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void CloseDescriptor(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reports `error` through the pipe to the parent and ends the child.
[[noreturn]] void FailInChild(int report, int error) {
  ssize_t ignored = write(report, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void BecomeProgram(const char* program, char* const* argv, int output, int report,
                                pid_t parent) {
  setpgid(0, 0);
#ifdef __linux__
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) FailInChild(report, errno);
  // The parent may have gone before the request took effect.
  if (getppid() != parent) _exit(127);
#else
  (void)parent;
#endif
  // A signal the parent ignores or blocks would stay so across exec; the
  // child starts with the defaults.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGQUIT}) signal(sig, SIG_DFL);

  const int input = open("/dev/null", O_RDONLY);
  if (input < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0)
    FailInChild(report, errno);
  execv(program, argv);
  FailInChild(report, errno);
}

}  // namespace

std::string FindProgram(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  const std::string own = ExecutableDirectory();
  if (!own.empty() && IsExecutableFile(own + "/" + name)) return own + "/" + name;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  const std::string dirs(path);
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    // An empty entry means the current directory.
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    if (IsExecutableFile(dir + "/" + name)) return dir + "/" + name;
    start = end + 1;
  }
  return {};
}

std::string Describe(const ChildExit& exit) {
  if (exit.exited) return "exited with status " + std::to_string(exit.code);
  const char* name = strsignal(exit.signal);
  return "ended by signal " + std::to_string(exit.signal) +
         (name ? std::string(" (") + name + ")" : std::string());
}

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& program,
                                                  const std::vector<std::string>& arguments,
                                                  std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::unique_ptr<ChildProcess>();
  };
  // Everything the child needs is made before the fork.
  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int output[2], report[2];
  if (pipe2(output, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  if (pipe2(report, O_CLOEXEC) != 0) {
    const int saved = errno;
    close(output[0]);
    close(output[1]);
    return fail(std::string("pipe: ") + std::strerror(saved));
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) BecomeProgram(program.c_str(), argv.data(), output[1], report[1], parent);
  const int forkError = errno;
  close(output[1]);
  close(report[1]);
  if (pid < 0) {
    close(output[0]);
    close(report[0]);
    return fail(std::string("fork: ") + std::strerror(forkError));
  }
  // Also from this side, so that the group exists before anyone signals it.
  setpgid(pid, pid);

  int execError = 0;
  ssize_t n;
  do {
    n = read(report[0], &execError, sizeof execError);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n > 0) {
    close(output[0]);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return fail(program + ": " + std::strerror(execError));
  }
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid, output[0]));
}

ChildProcess::~ChildProcess() { Stop(); }

ChildProcess::ReadResult ChildProcess::ReadLine(std::string& line, uint32_t timeoutMs,
                                                const std::function<bool()>& cancelled) {
  constexpr uint32_t kCancelCheckMs = 100;
  const uint32_t start = platform::TickCount();
  for (;;) {
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      line = pending_.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending_.erase(0, end + 1);
      return ReadResult::kLine;
    }
    if (output_ < 0) return ReadResult::kEnded;
    if (cancelled && cancelled()) return ReadResult::kCancelled;
    const uint32_t elapsed = platform::TickCount() - start;
    if (elapsed >= timeoutMs) return ReadResult::kTimeout;
    const uint32_t step = std::min(timeoutMs - elapsed, kCancelCheckMs);
    pollfd entry{output_, POLLIN, 0};
    const int ready = poll(&entry, 1, static_cast<int>(step));
    if (ready < 0 && errno != EINTR) return ReadResult::kEnded;
    if (ready <= 0) continue;
    char buffer[512];
    const ssize_t n = read(output_, buffer, sizeof buffer);
    if (n > 0) {
      pending_.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The child closed its output; an unfinished last line is lost with
      // it, as it was never a whole line.
      CloseDescriptor(output_);
    }
  }
}

bool ChildProcess::Reap(bool wait) {
  if (reaped_) return true;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, wait ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  reaped_ = true;
  if (r == pid_) {
    exit_.exited = WIFEXITED(status);
    exit_.code = exit_.exited ? WEXITSTATUS(status) : 0;
    exit_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return true;
}

bool ChildProcess::Ended() { return Reap(false); }

ChildExit ChildProcess::Stop(uint32_t graceMs) {
  if (!Reap(false)) {
    kill(pid_, SIGTERM);
    const uint32_t start = platform::TickCount();
    while (!Reap(false)) {
      if (platform::TickCount() - start >= graceMs) {
        kill(pid_, SIGKILL);
        Reap(true);
        break;
      }
      platform::SleepMs(5);
    }
  }
  // Only now: the child may still write while it shuts down.
  CloseDescriptor(output_);
  return exit_;
}

}  // namespace corvane::toolsupport
