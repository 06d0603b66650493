/* The start of a console program on the Universal C Runtime (ucrtbase.dll),
 * for the test programs built in MSVC mode. The static part of Microsoft's
 * runtime, which holds this start for MSVC-built programs, is not had here;
 * this does what it does for a C program without initialisers: marks the
 * program a console one, lets the runtime split the command line and set up
 * the environment, and ends the process with main's result. */
#include <corecrt_startup.h>
#include <stdlib.h>

int main(int argc, char** argv);

int mainCRTStartup(void) {
  _set_app_type(_crt_console_app);
  if (_configure_narrow_argv(_crt_argv_unexpanded_arguments) != 0 ||
      _initialize_narrow_environment() != 0) {
    return 255;
  }
  exit(main(*__p___argc(), *__p___argv()));
}
