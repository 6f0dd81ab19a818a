#pragma once
// TAnimLoader: where animation clips and graph documents come from. With the archive switch
// on (the saver always turns it on) files are entries of the media archive; with it off
// they are read from the file system relative to the current directory. A graph document
// taken from the archive is parsed where it was unpacked, in memory.

#include <cstdint>
#include <vector>

#include "media/archive.h"

namespace kelvo::model {

class TAnimClip;
class TAnimGraph;

class TAnimLoader {
 public:
  static constexpr int kArchiveResourceId = 455;

  // The process-wide loader the saver switches to the archive at start-up.
  static TAnimLoader& Instance();

  TAnimLoader() = default;
  TAnimLoader(const TAnimLoader&) = delete;
  TAnimLoader& operator=(const TAnimLoader&) = delete;

  void SetUseArchive(bool on) { use_archive_ = on; }
  bool UseArchive() const { return use_archive_; }
  // Until this is called the executable's own media archive is used.
  void SetArchive(const TArchiveBlock& block);
  void SetWindow(void* window) { window_ = window; }
  void* window() const { return window_; }

  // Loads the clip from path + file name. From the archive one leading separator is dropped
  // from the joined name; a missing entry leaves the clip unloaded. False when not loaded.
  bool LoadClip(TAnimClip& clip, const char* file_name, const char* path);
  // Reads the document directory + name into the graph; false when it is missing or the
  // graph refused it.
  bool LoadGraph(const char* name, const char* directory, TAnimGraph& graph);
  // The bytes of path + file name, found the way LoadClip finds them.
  bool ReadClipBytes(const char* file_name, const char* path, std::vector<uint8_t>* out);

 private:
  bool Extract(const char* entry, std::vector<uint8_t>* out);
  const TArchiveBlock& Archive();

  bool use_archive_ = false;
  bool archive_set_ = false;
  TArchiveBlock archive_;
  void* window_ = nullptr;
};

}  // namespace kelvo::model
