// Loading and unloading the shared library: handles start at 1 on every
// load, and unloading destroys the instances still registered (their ports
// are released and their threads end).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "corvane/vcomms.h"
#include "platform/serial.h"
#include "support/pty_port.h"

using corvane::devtools::PseudoTerminal;
using corvane::platform::SerialDevice;
using corvane::testsupport::ThreadCount;
using corvane::testsupport::WaitForThreadCount;

namespace {

// The library's exports, resolved from one load of it.
struct Library {
  void* handle = dlopen(CORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  decltype(&VCommsCreate) create = Resolve<decltype(&VCommsCreate)>("VCommsCreate");
  decltype(&VCommsDestroy) destroy = Resolve<decltype(&VCommsDestroy)>("VCommsDestroy");
  decltype(&VCommsOpen) open = Resolve<decltype(&VCommsOpen)>("VCommsOpen");
  decltype(&VCommsSetPortDevice) setPortDevice =
      Resolve<decltype(&VCommsSetPortDevice)>("VCommsSetPortDevice");
  decltype(&VCommsEnumerateSerialPorts) enumerate =
      Resolve<decltype(&VCommsEnumerateSerialPorts)>("VCommsEnumerateSerialPorts");

  template <class F>
  F Resolve(const char* name) {
    return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
  }
  bool Ok() const { return handle && create && destroy && open && setPortDevice && enumerate; }
  bool Unload() {
    const bool ok = dlclose(handle) == 0;
    handle = nullptr;
    return ok;
  }
  ~Library() {
    if (handle) dlclose(handle);
  }
};

bool DeviceIsHeld(const std::string& path) {
  corvane::platform::SerialOpenError error;
  auto device = SerialDevice::Open(path, &error);
  return !device && error == corvane::platform::SerialOpenError::kInUse;
}

TEST(Unload, DestroysEveryInstanceAndHandlesRestartAtOne) {
  auto pty = PseudoTerminal::Create();
  ASSERT_TRUE(pty);
  const size_t threadsBefore = ThreadCount();
  {
    Library library;
    ASSERT_TRUE(library.Ok()) << dlerror();
    int32_t a = 0, b = 0, c = 0;
    ASSERT_EQ(library.create(&a), RC_OK);
    ASSERT_EQ(library.create(&b), RC_OK);
    ASSERT_EQ(library.destroy(a), RC_OK);
    ASSERT_EQ(library.create(&c), RC_OK);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);

    ASSERT_EQ(library.setPortDevice(7, pty->SlavePath().c_str()), RC_OK);
    ASSERT_EQ(library.open(c, 7, 115200), RC_OK);
    library.setPortDevice(7, nullptr);  // the open port stays open
    EXPECT_TRUE(DeviceIsHeld(pty->SlavePath()));
    EXPECT_GT(ThreadCount(), threadsBefore);

    // What the library holds for the whole process is freed with it: under
    // LeakSanitizer, a mapping or a port list left behind is a leak.
    ASSERT_EQ(library.setPortDevice(12, "/dev/a-mapped-device-with-a-long-name"), RC_OK);
    SerialPortList ports{};
    ASSERT_EQ(library.enumerate(&ports), RC_OK);

    ASSERT_TRUE(library.Unload());
    EXPECT_FALSE(DeviceIsHeld(pty->SlavePath()));
    EXPECT_EQ(WaitForThreadCount(threadsBefore), threadsBefore);
  }
  Library again;
  ASSERT_TRUE(again.Ok()) << dlerror();
  int32_t first = 0;
  ASSERT_EQ(again.create(&first), RC_OK);
  EXPECT_EQ(first, 1);
}

}  // namespace
