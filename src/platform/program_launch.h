// Starting another program without waiting for it (Windows): the test peers are Linux programs
// that Wine starts through its Unix process support.
#pragma once

namespace plat {

// Starts application with the whole command line (UTF-8), its standard handles all NUL, and lets
// go of the new process at once; true when it started. Only handles the system really returned
// are closed: for a Linux program Wine returns none and leaves a stray value in the thread field.
bool StartDetachedProgram(const char* application, const char* commandLine);

}  // namespace plat
