// Child processes: finding the program, reading its output line by line,
// and stopping it, gently or not.
#include "toolsupport/child_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "support/temp_dir.h"

using namespace corvane::toolsupport;
using corvane::platform::TickCount;
using Read = ChildProcess::ReadResult;

namespace {

// A failed start is recorded here and null is returned, so callers must check the pointer before
// they use it.
std::unique_ptr<ChildProcess> Shell(const std::string& script) {
  std::string error;
  auto child = ChildProcess::Start("/bin/sh", {"-c", script}, &error);
  EXPECT_TRUE(child) << error;
  return child;
}

// True while `pid` is a process that has not ended (a zombie has ended).
bool Alive(pid_t pid) {
  // The line reads like "123 (sleep) S 1 ...". The name in parentheses may itself contain spaces
  // or a ')', so the state letter is looked for two characters after the last ')'. No file means
  // that the process is gone.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

void MakeProgram(const std::filesystem::path& path, bool executable) {
  std::ofstream(path) << "#!/bin/sh\n";
  // Files created through a stream are not executable. Setting the mode explicitly also makes it
  // independent of the umask.
  chmod(path.c_str(), executable ? 0755 : 0644);
}

// Sets PATH for the life of the object.
struct PathVariable {
  // Initialised before the constructor's body runs, so it holds the value from before setenv. It
  // is a copy because the pointer from getenv may not outlive the change. A PATH that was unset
  // comes back as an empty one.
  std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  explicit PathVariable(const std::string& value) { setenv("PATH", value.c_str(), 1); }
  ~PathVariable() { setenv("PATH", saved.c_str(), 1); }
};

}  // namespace

TEST(ChildProcess, ReadsTheOutputLineByLine) {
  auto child = Shell("printf 'first\\nsecond\\r\\nthird'; printf ' part\\n'; exit 3");
  ASSERT_TRUE(child);
  std::string line;
  ASSERT_EQ(child->ReadLine(line, 5000), Read::kLine);
  EXPECT_EQ(line, "first");
  ASSERT_EQ(child->ReadLine(line, 5000), Read::kLine);
  EXPECT_EQ(line, "second");
  ASSERT_EQ(child->ReadLine(line, 5000), Read::kLine);
  EXPECT_EQ(line, "third part") << "a line written in pieces comes whole";
  // The end of the output is reported apart from the exit status, which Stop then collects even
  // though the shell has already ended by itself.
  EXPECT_EQ(child->ReadLine(line, 5000), Read::kEnded);
  const ChildExit exit = child->Stop();
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 3);
  EXPECT_EQ(Describe(exit), "exited with status 3");
}

TEST(ChildProcess, ReadLineEndsOnTimeOutOrCancel) {
  // With exec the sleep takes over the shell's process, so the child that is stopped is the sleep
  // itself and no grandchild is left behind with the pipe open.
  auto child = Shell("exec sleep 30");
  ASSERT_TRUE(child);
  std::string line;
  uint32_t start = TickCount();
  EXPECT_EQ(child->ReadLine(line, 150), Read::kTimeout);
  // Ten milliseconds less than asked leave room for the coarseness of the tick count. The unsigned
  // subtraction stays right if the counter wraps around.
  EXPECT_GE(TickCount() - start, 140u);
  EXPECT_LT(TickCount() - start, 2000u);

  int asked = 0;
  start = TickCount();
  EXPECT_EQ(child->ReadLine(line, 10000, [&] { return ++asked == 3; }), Read::kCancelled);
  EXPECT_LT(TickCount() - start, 2000u) << "the cancel check is asked while the wait goes on";
}

TEST(ChildProcess, StopTerminatesAndKillsWhatIgnoresTheRequest) {
  struct Case {
    const char* script;
    int signal;      // what ended it
    uint32_t minMs;  // how long Stop took at least ...
    uint32_t maxMs;  // ... and at most
  };
  const uint32_t grace = 300;
  // The first child must end within the grace period, which shows that Stop does not wait it out
  // needlessly. The second must outlast it, and then dies of the SIGKILL that follows.
  const Case cases[] = {
      {"echo up; exec sleep 30", SIGTERM, 0, grace},
      // SIGTERM ignored, and inherited so across exec: only SIGKILL ends it.
      {"trap '' TERM; echo up; exec sleep 30", SIGKILL, grace, grace + 2000},
  };
  for (const Case& c : cases) {
    auto child = Shell(c.script);
    ASSERT_TRUE(child);
    std::string line;
    // Waiting for "up" makes sure the trap is in place. A SIGTERM sent earlier would end the shell
    // and the second case would see the wrong signal.
    ASSERT_EQ(child->ReadLine(line, 5000), Read::kLine) << c.script;
    const pid_t pid = child->Pid();
    EXPECT_FALSE(child->Ended());
    const uint32_t start = TickCount();
    const ChildExit exit = child->Stop(grace);
    const uint32_t took = TickCount() - start;
    EXPECT_FALSE(exit.exited) << c.script;
    EXPECT_EQ(exit.signal, c.signal) << c.script;
    EXPECT_GE(took, c.minMs) << c.script;
    EXPECT_LT(took, c.maxMs) << c.script;
    EXPECT_FALSE(Alive(pid));
    // Signal 0 only checks that the pid exists. It would still succeed for a zombie, which Alive
    // counts as ended, so this check is the one that shows the child was reaped.
    EXPECT_EQ(kill(pid, 0), -1) << "reaped, not left a zombie";
    EXPECT_EQ(child->Stop(grace).signal, c.signal) << "a second stop reports the same";
  }
}

TEST(ChildProcess, DestroyingTheObjectStopsTheChild) {
  pid_t pid;
  {
    auto child = Shell("echo up; exec sleep 30");
    ASSERT_TRUE(child);
    std::string line;
    ASSERT_EQ(child->ReadLine(line, 5000), Read::kLine);
    pid = child->Pid();
    // Seen alive just before the scope closes, the child can only have been ended by the
    // destructor when the check below finds it gone.
    ASSERT_TRUE(Alive(pid));
  }
  EXPECT_FALSE(Alive(pid));
}

TEST(ChildProcess, EndsWhenTheProcessThatStartedItDies) {
  // This process takes in orphans, so that it can see how the grandchild ends.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t starter = fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    // Starts a child, tells its pid, and dies without stopping it.
    auto child = ChildProcess::Start("/bin/sh", {"-c", "echo up; exec sleep 30"});
    std::string line;
    pid_t pid = child && child->ReadLine(line, 5000) == Read::kLine ? child->Pid() : -1;
    // _exit runs no destructors, so the ChildProcess object does not get to stop its child, which
    // is the situation to be tested. A failed start sends -1, and the parent's check for a
    // positive pid catches it.
    _exit(write(report[1], &pid, sizeof pid) == sizeof pid ? 0 : 1);
  }
  // With its own write end closed, the parent's read returns at once if the starter dies without
  // reporting; otherwise it would block forever.
  close(report[1]);
  pid_t grandchild = -1;
  ASSERT_EQ(read(report[0], &grandchild, sizeof grandchild),
            static_cast<ssize_t>(sizeof grandchild));
  close(report[0]);
  ASSERT_GT(grandchild, 0);
  int status = 0;
  // Once the starter has been waited for, the grandchild has a new parent, this process, and
  // waitpid can be used on it.
  ASSERT_EQ(waitpid(starter, &status, 0), starter);

  // Reparented to this process; it must end by itself, and soon.
  const uint32_t start = TickCount();
  pid_t ended = 0;
  // WNOHANG makes waitpid return 0 while the grandchild still runs, so the loop polls every 10 ms
  // for at most 5 seconds.
  while ((ended = waitpid(grandchild, &status, WNOHANG)) == 0 && TickCount() - start < 5000)
    corvane::platform::SleepMs(10);
  // This cleanup and the reset of the subreaper setting come before the assertion, which leaves
  // the function when it fails. Otherwise the sleep would go on and later tests in this process
  // would still take in orphans.
  if (ended == 0) {
    kill(grandchild, SIGKILL);
    waitpid(grandchild, &status, 0);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_EQ(ended, grandchild) << "the child outlived the process that started it";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

TEST(ChildProcess, StartTellsWhyAProgramCannotRun) {
  corvane::testsupport::TempDir dir;
  const auto plain = dir.Root() / "not-executable";
  MakeProgram(plain, false);
  struct Case {
    std::string program;
    std::string error;
  };
  const Case cases[] = {
      {(dir.Root() / "missing").string(), "No such file or directory"},
      {plain.string(), "Permission denied"},
  };
  for (const Case& c : cases) {
    std::string error;
    // The reason has to come from Start itself, as null and a message, and not later as an exit
    // status of a child that could not run the program.
    EXPECT_FALSE(ChildProcess::Start(c.program, {}, &error)) << c.program;
    EXPECT_EQ(error, c.program + ": " + c.error);
  }
}

TEST(FindProgram, LooksNextToTheExecutableFirstThenOnPath) {
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  corvane::testsupport::TempDir first, second;
  // A program of the same name as this one on PATH, and others only there.
  MakeProgram(first.Root() / self.filename(), true);
  MakeProgram(first.Root() / "only-on-path-unusable", false);
  MakeProgram(second.Root() / "only-on-path-unusable", true);
  MakeProgram(second.Root() / "only-on-path", true);
  // The unusable file is in the first directory and its runnable namesake in the second, so the
  // search must go on past a match by name. The old PATH returns when the test ends.
  const PathVariable path(first.Root().string() + ":" + second.Root().string());

  EXPECT_EQ(FindProgram(self.filename()), self.string());
  EXPECT_EQ(FindProgram("only-on-path"), (second.Root() / "only-on-path").string());
  EXPECT_EQ(FindProgram("only-on-path-unusable"),
            (second.Root() / "only-on-path-unusable").string())
      << "a file that cannot be run is passed over";
  EXPECT_EQ(FindProgram("nowhere-at-all"), "");
  EXPECT_EQ(FindProgram("sub/dir"), "");
}
