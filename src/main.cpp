// kelvo-3d-saver entry point. The host (run modes, windows, frame loop) is not built yet;
// until it is, the program reports what it carries.

#include <cstdio>
#include <cstring>

#include "media/archive.h"

#ifndef KELVO_VERSION
#define KELVO_VERSION "unknown"
#endif

namespace {

constexpr int kMediaArchiveId = 455;

void PrintHelp() {
  std::printf(
      "Usage: kelvo-3d-saver [--help] [--version]\n"
      "Kelvo 3D Saver: a 3D screen saver (a ship at sea under a night sky).\n"
      "  --help     show this text\n"
      "  --version  show the version\n");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      PrintHelp();
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kelvo-3d-saver %s\n", KELVO_VERSION);
      return 0;
    }
  }
  TArchiveEntry* entries = nullptr;
  ListEntries(LoadArchive(kMediaArchiveId), &entries);
  int count = 0;
  for (const TArchiveEntry* e = entries; e != nullptr; e = e->next) {
    if ((e->flags & kelvo::media::kEntryDictMask) != kelvo::media::kEntryDirectory) ++count;
  }
  FreeEntries(entries);
  std::printf(
      "kelvo-3d-saver: scene playback is not built yet; the embedded media archive "
      "holds %d files.\n",
      count);
  return 0;
}
