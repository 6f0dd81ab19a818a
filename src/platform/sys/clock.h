#pragma once
// The saver's clocks: a millisecond clock for frame times and timers, and the local time
// of day for clocks drawn in the scene. Either can be made to run in fixed steps (set by
// the host for repeatable runs); otherwise they read the system.

#include <cstdint>

namespace kelvo::sys {

struct TLocalTime {
  int hour = 0;  // 0..23
  int minute = 0;
  int second = 0;
};

class TClock {
 public:
  // The process-wide clock.
  static TClock& Instance();

  // Milliseconds of the monotonic clock, or of the stepped clock once stepping is on.
  uint64_t Milliseconds() const;
  // From now on time moves only through Step (it starts at the current reading).
  void UseSteps();
  bool Stepped() const { return stepped_; }
  // Moves the stepped clock and a fixed time of day on; ignored otherwise.
  void Step(double seconds);

  // The time of day: the system's local time, or the fixed one moved on by Step.
  TLocalTime LocalTime() const;
  void FixLocalTime(int seconds_after_midnight);

 private:
  bool stepped_ = false;
  double stepped_ms_ = 0;
  bool fixed_time_ = false;
  double fixed_seconds_ = 0;
};

}  // namespace kelvo::sys
