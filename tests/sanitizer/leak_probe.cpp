// Proof that the sanitizer stage still catches leaks: a headless GL context (whose
// driver must leave no report of its own) and one deliberate leak of ours.
#include <cstdio>
#include <string>

#include "platform/gfx/gl_context.h"

namespace {

// Not inlined and kept reachable only through a volatile, so the report names it.
[[gnu::noinline]] int* DeliberateLeakOfTheProbe() {
  return new int[32]{1, 2, 3};
}

int* volatile g_sink = nullptr;

}  // namespace

int main() {
  std::string error;
  auto context = kelvo::gfx::CreateHeadlessGlContext(&error);
  if (!context) {
    std::fprintf(stderr, "no headless GL context: %s\n", error.c_str());
    return 1;
  }
  context.reset();
  g_sink = DeliberateLeakOfTheProbe();
  g_sink = nullptr;
  std::puts("leak probe: one block of 128 bytes left behind on purpose");
  return 0;
}
