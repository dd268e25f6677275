#pragma once
// The checkout's own folder, for tests that run the repository's tools or
// read its files. It comes from one source that the build generates, not
// from a macro on every compile line or from __FILE__ (which the compiler
// cache rewrites relative to the build folder), so that all other objects
// are the same in any checkout and a fresh clone reuses the cache.
#include <string>

std::string sourceDir();
