// Starting another program without waiting for it (Windows): the test peers are Linux programs
// that Wine starts through its Unix process support.
#pragma once

namespace plat {

// Starts application with the whole command line (UTF-8), its standard handles all NUL, and lets
// go of the new process at once; true when it started. The process information is filled only
// by the system, so no handle the caller did not get is ever closed.
bool StartDetachedProgram(const char* application, const char* commandLine);

}  // namespace plat
