// A program that installs the crash reporter and then dies the way its argument says,
// inside FailInside, whose parameters and locals the crash report tests look for. A
// "fault: <kind>" comment marks the line each fault happens on.
//   crash_victim segv|fpe|fltdiv|abort|ill|bus|stack
//   crash_victim chained   (segv, with a SIGSEGV handler of its own installed first)
#include <fcntl.h>
#include <fenv.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "media/crash_report.h"

struct Point {
  int x;
  int y;
};

int g_victim_counter = 0x1234;
volatile int g_zero = 0;

namespace {

constexpr int kPreviousHandlerStatus = 77;

void PreviousHandler(int) {
  _exit(kPreviousHandlerStatus);
}

// A file mapping whose file has shrunk under it: reading it raises SIGBUS.
const char* TruncatedMapping() {
  const int fd = open("victim.map", O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ftruncate(fd, 4096) != 0) std::exit(3);
  void* map = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED || ftruncate(fd, 0) != 0) std::exit(3);
  return static_cast<const char*>(map);
}

}  // namespace

// The padding keeps each frame large and the recursion real.
__attribute__((noinline)) int Recurse(int depth) {
  volatile char pad[256];
  pad[0] = static_cast<char>(depth);
  if (depth >= 0) return Recurse(depth + 1) + pad[0];  // fault: stack
  return 0;
}

__attribute__((noinline)) int FailInside(int count, const char* label, double scale, Point origin,
                                         const char* how) {
  int total = count + origin.x;
  float ratio = 0.5f;
  const char* greeting = "hello from the victim";
  if (std::strcmp(how, "segv") == 0) {
    volatile int* nowhere = nullptr;
    *nowhere = total;  // fault: segv
  } else if (std::strcmp(how, "fpe") == 0) {
    total /= g_zero;  // fault: fpe
  } else if (std::strcmp(how, "fltdiv") == 0) {
    feenableexcept(FE_DIVBYZERO);
    volatile double zero = 0;
    scale /= zero;  // fault: fltdiv
  } else if (std::strcmp(how, "abort") == 0) {
    std::abort();  // fault: abort
  } else if (std::strcmp(how, "ill") == 0) {
    __builtin_trap();  // fault: ill
  } else if (std::strcmp(how, "bus") == 0) {
    total += TruncatedMapping()[0];  // fault: bus
  } else if (std::strcmp(how, "stack") == 0) {
    total += Recurse(0);
  }
  return total + static_cast<int>(ratio * scale) + label[0] + greeting[0] + g_victim_counter;
}

int main(int argc, char** argv) {
  const char* how = argc > 1 ? argv[1] : "segv";
  if (std::strcmp(how, "chained") == 0) {
    signal(SIGSEGV, PreviousHandler);
    how = "segv";
  }
  kelvo::media::InstallCrashReporter();
  const Point origin{3, 4};
  FailInside(0x3039, "victim label", 2.5, origin, how);
  return 2;  // it should not get here
}
