// The saver's clocks over CLOCK_MONOTONIC and localtime_r.
#include "platform/sys/clock.h"

#include <cmath>
#include <ctime>

namespace kelvo::sys {
namespace {

// Whole milliseconds, the rest cut off: 12 s and 345678901 ns give 12000 + 345 = 12345.
uint64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

constexpr double kDaySeconds = 86400.0;

}  // namespace

TClock& TClock::Instance() {
  static TClock clock;
  return clock;
}

uint64_t TClock::Milliseconds() const {
  return stepped_ ? static_cast<uint64_t>(stepped_ms_) : MonotonicMs();
}

void TClock::UseSteps() {
  // A second call must not read the system clock again, or stepped time would jump.
  if (stepped_) return;
  stepped_ms_ = static_cast<double>(MonotonicMs());
  stepped_ = true;
}

void TClock::Step(double seconds) {
  // Written as a negation so that NaN is refused along with zero and negative steps.
  if (!(seconds > 0)) return;
  if (stepped_) stepped_ms_ += seconds * 1000.0;
  // Wraps at midnight: 86399.5 plus 1 second becomes 0.5.
  if (fixed_time_) fixed_seconds_ = std::fmod(fixed_seconds_ + seconds, kDaySeconds);
}

TLocalTime TClock::LocalTime() const {
  if (fixed_time_) {
    const int s = static_cast<int>(fixed_seconds_);
    return {s / 3600, s / 60 % 60, s % 60};
  }
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec};
}

void TClock::FixLocalTime(int seconds_after_midnight) {
  fixed_time_ = true;
  fixed_seconds_ = std::fmod(static_cast<double>(seconds_after_midnight), kDaySeconds);
  // fmod keeps the sign: -60 becomes 86340, which LocalTime gives as 23:59:00.
  if (fixed_seconds_ < 0) fixed_seconds_ += kDaySeconds;
}

}  // namespace kelvo::sys
