// Media sources beside the embedded archive: a replacement archive file and a folder of
// loose files.
#include "media/media_source.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

#include "media/archive.h"

namespace kelvo::media {
namespace {

namespace fs = std::filesystem;

// There is no separate flag: an empty member means that source is not in use.
struct Sources {
  std::vector<uint8_t> archive;
  std::map<std::string, fs::path> files;  // by NormalizeArchiveName of the relative path
};

Sources& State() {
  static Sources sources;
  return sources;
}

// Sizes are handed on as uint32_t, hence the limit. An empty file succeeds with no bytes; after a
// failure *out may be partly filled.
bool ReadWholeFile(const fs::path& path, std::vector<uint8_t>* out) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size > std::numeric_limits<uint32_t>::max()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->resize(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(size));
  return static_cast<uint64_t>(in.gcount()) == size;
}

}  // namespace

bool UseArchiveFile(const std::string& path, std::string* error) {
  std::vector<uint8_t> bytes;
  // An empty file is refused because LoadArchive takes empty bytes as no replacement.
  if (!ReadWholeFile(path, &bytes) || bytes.empty()) {
    *error = "cannot read the archive " + path;
    return false;
  }
  // LoadArchive hands out pointers into this vector, so replacing or resetting it leaves earlier
  // blocks dangling.
  State().archive = std::move(bytes);
  return true;
}

bool UseDataDirectory(const std::string& dir, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    *error = "not a folder: " + dir;
    return false;
  }
  // Filled aside and moved in only after a complete walk, so a failure keeps the previous index.
  std::map<std::string, fs::path> files;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // An entry whose type cannot be read is skipped; a successful increment clears ec again, so
    // the walk goes on.
    if (!it->is_regular_file(ec)) continue;
    const std::string relative = fs::relative(it->path(), dir, ec).generic_string();
    if (ec) break;
    // The first of two names that differ only in case wins; the order is the sorted path.
    files.emplace(NormalizeArchiveName(relative.c_str()), it->path());
  }
  if (ec) {
    *error = "cannot read the folder " + dir + ": " + ec.message();
    return false;
  }
  State().files = std::move(files);
  return true;
}

void ResetMediaSources() {
  State() = Sources{};
}

const std::vector<uint8_t>& OverrideArchive() {
  return State().archive;
}

// *size counts only when the result is true. The file is looked at now, not when it was indexed.
bool OverrideFileSize(const char* name, uint64_t* size) {
  const auto& files = State().files;
  if (files.empty() || name == nullptr) return false;
  auto found = files.find(NormalizeArchiveName(name));
  if (found == files.end()) return false;
  std::error_code ec;
  *size = fs::file_size(found->second, ec);
  return !ec;
}

// The caller owns the buffer and releases it with std::free. The name is normalized as it was for
// the index, or the look-up would miss.
bool ReadOverrideFile(const char* name, uint8_t** data, uint32_t* size) {
  const auto& files = State().files;
  if (files.empty() || name == nullptr) return false;
  auto found = files.find(NormalizeArchiveName(name));
  if (found == files.end()) return false;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(found->second, &bytes)) return false;
  // malloc(0) may return null, which would pass for a lack of memory; an empty file therefore gets
  // one byte and a size of 0.
  auto* out = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (out == nullptr) return false;
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  *data = out;
  *size = static_cast<uint32_t>(bytes.size());
  return true;
}

}  // namespace kelvo::media
