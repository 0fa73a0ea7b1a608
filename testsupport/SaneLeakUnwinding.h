// Included once by each test program that asks SANE for its devices or scans.
//
// SANE's backends are built without frame pointers, so the quick unwinding of an allocation
// stops at a backend's first frame; once SANE has unloaded that backend the frame names no
// library, and a list the backend kept shows as a leak that cmake/lsan.supp cannot pass
// over. Unwound in full, the stack reaches libsane.so, which the file names. A block the
// test backend's reader thread keeps has no libsane.so frame at all: that backend is kept
// loaded for the program's life, so that its own name stands in the stack.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

#include <string>

extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}

namespace {
__attribute__((constructor)) void KeepSaneTestBackendLoaded() {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu/sane", "/usr/lib64/sane", "/usr/lib/sane"})
    if (dlopen((std::string(dir) + "/libsane-test.so.1").c_str(), RTLD_LAZY | RTLD_NODELETE))
      return;
}
} // namespace
#endif
