// The shared library's own translation unit. Everything else is linked in
// whole from corvane_core; process-wide start-up and shut-down of the library
// live with the instance registry.
