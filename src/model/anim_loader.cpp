// TAnimLoader: clip bytes and graph documents from the media archive or the file system.

#include "model/anim_loader.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "model/anim_clip.h"
#include "model/anim_graph.h"

namespace kelvo::model {

TAnimLoader& TAnimLoader::Instance() {
  // Built on the first call and shared by all later ones.
  static TAnimLoader loader;
  return loader;
}

void TAnimLoader::SetArchive(const TArchiveBlock& block) {
  archive_ = block;
  archive_set_ = true;
}

const TArchiveBlock& TAnimLoader::Archive() {
  // The resource is loaded on first need only. SetArchive raises the flag whatever LoadArchive
  // returned, so the load is not repeated.
  if (!archive_set_) SetArchive(LoadArchive(kArchiveResourceId));
  return archive_;
}

bool TAnimLoader::Extract(const char* entry, std::vector<uint8_t>* out) {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  // A result of 0 means failure, and out is then left untouched.
  if (ExtractFile(&data, &size, entry, Archive(), nullptr) == 0) return false;
  out->assign(data, data + size);
  // The extracted buffer belongs to this function and is released once its bytes are copied.
  std::free(data);
  return true;
}

bool TAnimLoader::ReadClipBytes(const char* file_name, const char* path,
                                std::vector<uint8_t>* out) {
  if (file_name == nullptr) file_name = "";
  if (path == nullptr) path = "";
  if (!use_archive_) return ReadClipFile(file_name, path, out);
  std::string entry = std::string(path) + file_name;
  // "\anim\" and "walk.esa" give the entry "anim\walk.esa"; a second leading separator would stay.
  if (!entry.empty() && (entry.front() == '\\' || entry.front() == '/')) entry.erase(0, 1);
  return Extract(entry.c_str(), out);
}

bool TAnimLoader::LoadClip(TAnimClip& clip, const char* file_name, const char* path) {
  // Without the archive the clip gets no bytes, only the name and path to load from.
  if (!use_archive_) return clip.Load(file_name, path, nullptr);
  std::vector<uint8_t> data;
  if (!ReadClipBytes(file_name, path, &data)) return false;
  return clip.Load(file_name, path, &data);
}

bool TAnimLoader::LoadGraph(const char* name, const char* directory, TAnimGraph& graph) {
  std::string path = std::string(directory != nullptr ? directory : "") + (name ? name : "");
  if (!use_archive_) {
    // Backslashes are turned only for the file system; archive entries are looked up with the name
    // as joined.
    std::replace(path.begin(), path.end(), '\\', '/');
    return graph.Read(path.c_str());
  }
  std::vector<uint8_t> data;
  if (!Extract(path.c_str(), &data)) return false;
  return graph.ReadText(reinterpret_cast<const char*>(data.data()), data.size(), path.c_str());
}

}  // namespace kelvo::model
