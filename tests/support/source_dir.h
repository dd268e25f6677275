#pragma once
// The checkout's own folder, for tests that run the repository's tools or
// read its files, and what else a test needs of the build itself. They come
// from one source that the build generates, not from a macro on a compile
// line or from __FILE__ (which the compiler cache rewrites relative to the
// build folder), so that all other objects are the same in any checkout, a
// fresh clone reuses the cache, and every test executable shares one
// precompiled header.
#include <string>

std::string sourceDir();
// The build's own program (zem).
std::string programPath();
// The project's version as the build knows it, without the leading "v".
std::string projectVersion();
// The program window's caption: "zem.  v" version ", " build date.
std::string programCaption();
// Where a failing scene of the program keeps its pictures.
std::string e2eFailuresDir();
