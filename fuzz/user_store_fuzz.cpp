// Arbitrary bytes as the per-user settings file: reading gives values or nothing, and a
// value written afterwards reads back, while every other value the file held survives.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/store/user_store.h"

namespace {

// The last name, x, is the one this run overwrites, so it must stay last: the survival check stops
// one short of the end.
const char* const kNames[] = {"Width", "Height", "BitCount", "FSAA", "UseDesktopSettings",
                              "GmCntrl", "ShowFPS", "x"};
constexpr const char* kKey = "Software\\Kelvo\\3D Saver";

std::string StorePath() {
  // mkdtemp replaces the X's with a unique suffix, so fuzzers running in parallel do not share a
  // settings file.
  char dir[] = "/tmp/kelvo-fuzz-store-XXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  return std::string(dir) + "/settings.ini";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kelvo::store::UserStore;
  static const std::string path = StorePath();
  // Opening with wb truncates the file, so nothing from the previous input, its 4711 included,
  // carries over.
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  UserStore store(path);
  store.SetReporter([](const std::string&) {});
  uint32_t before[std::size(kNames)] = {};
  bool had[std::size(kNames)] = {};
  if (auto key = store.OpenForRead(kKey)) {
    for (size_t i = 0; i < std::size(kNames); ++i) had[i] = key->ReadDword(kNames[i], &before[i]);
  }
  bool written = false;
  // The write key goes out of scope before the file is opened for reading again, and the checks
  // below run only after a write that flushed.
  if (auto key = store.OpenForWrite(kKey)) {
    written = key->WriteDword("x", 4711) && key->Flush();
  }
  if (!written) return 0;
  auto key = store.OpenForRead(kKey);
  if (key == nullptr) std::abort();
  uint32_t value = 0;
  if (!key->ReadDword("x", &value) || value != 4711) std::abort();
  for (size_t i = 0; i + 1 < std::size(kNames); ++i) {
    if (had[i] && (!key->ReadDword(kNames[i], &value) || value != before[i])) std::abort();
  }
  return 0;
}
