// tinygltf with our file callbacks (sizes checked before reading, a running total
// against the limit), an image loader that keeps the encoded bytes, and a nesting check
// of the JSON text before tinygltf parses it recursively.
#include "kelvo-mesh/gltf/gltf_load.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <new>

namespace kelvo::meshio::gltf {
namespace {

// Loads text or binary glTF through tinygltf under a limit on file bytes and JSON nesting.
// LoadFile reads the main file and passes its bytes to LoadMemory, which starts the byte budget;
// Load then checks the header and the nesting before tinygltf parses. While parsing, tinygltf
// calls back into ReadWholeFile for external files, which draws on the same budget, and into
// KeepImageBytes, which stores pictures still encoded. A failure comes back as false with a
// message, and standard exceptions thrown during parsing are turned into that form.
constexpr int kMaxJsonDepth = 128;

// One budget lives for one load and reaches the file callbacks as their user pointer. used never
// exceeds limits.max_bytes, which the subtraction in ReadWholeFile relies on.
struct FileBudget {
  LoadLimits limits;
  uint64_t used = 0;
};

// Rounds up, so a small size does not read as 0 MB: 1 byte gives 1, exactly 1048576 gives 1, and
// 1048577 gives 2.
std::string Megabytes(uint64_t bytes) {
  return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

bool FileExists(const std::string& path, void* user) {
  const auto* budget = static_cast<FileBudget*>(user);
  struct stat st {};
  // With read_files off, external files are reported as absent without touching the disk.
  return budget->limits.read_files && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Returns the path unchanged, so "~" and environment variables in a model's file references are
// not expanded.
std::string ExpandFilePath(const std::string& path, void*) { return path; }

bool ReadWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path,
                   void* user) {
  auto* budget = static_cast<FileBudget*>(user);
  if (!budget->limits.read_files) {
    *err += "external file " + path + " is not read here\n";
    return false;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *err += "cannot find " + path + "\n";
    return false;
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  // Compares with the remaining budget instead of adding, which could wrap. With a limit of 100
  // and 60 used, a file of 41 is refused since 41 > 40. The test comes before the resize, so an
  // oversized file costs no memory.
  if (size > budget->limits.max_bytes - budget->used) {
    *err += path + " would bring the model's data over " + Megabytes(budget->limits.max_bytes) +
            "\n";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  out->resize(static_cast<size_t>(size));
  // A file that has become shorter since stat makes the read fail instead of leaving zeros at the
  // end.
  if (!in || !in.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(size))) {
    *err += "cannot read " + path + "\n";
    return false;
  }
  // Charged only after a successful read; a file read twice is charged twice.
  budget->used += size;
  return true;
}

// Fills the write slot of the callback set and always fails, so nothing is written through it.
bool WriteWholeFile(std::string* err, const std::string&, const std::vector<unsigned char>&,
                    void*) {
  *err += "writing is not supported\n";
  return false;
}

// tinygltf hands over a picture's buffer view without checking that it lies inside its
// buffer; the model being filled (user) already holds both, so the range is checked here.
bool KeepImageBytes(tinygltf::Image* image, const int index, std::string* err, std::string*, int,
                    int, const unsigned char* bytes, int size, void* user) {
  const auto* model = static_cast<const tinygltf::Model*>(user);
  if (image->bufferView >= 0) {
    const size_t v = static_cast<size_t>(image->bufferView);
    const tinygltf::BufferView& view = model->bufferViews.at(v);
    // at() throws for a bad index, including -1 turned into a huge one by the cast; Load catches
    // that and reports it as a failed load.
    const std::vector<unsigned char>& data = model->buffers.at(static_cast<size_t>(view.buffer)).data;
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset ||
        size < 0 || static_cast<size_t>(size) != view.byteLength) {
      *err += "picture " + std::to_string(index) + ": its buffer view reaches past the end of its buffer\n";
      return false;
    }
  }
  // bytes is first dereferenced here, after the range check. The picture is stored as it came,
  // with as_is set and no dimensions, because nothing has been decoded.
  image->image.assign(bytes, bytes + (size > 0 ? size : 0));
  image->as_is = true;
  image->width = image->height = image->component = 0;
  return true;
}

// The deepest nesting of arrays and objects outside strings.
int JsonDepth(const char* text, size_t size) {
  int depth = 0, deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so the quote in \" does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      // Past the limit the exact depth no longer matters, so the scan stops and returns 129. For
      // {"a":[1,"]"]} the result is 2, as the bracket in the string is not counted.
      if (deepest > kMaxJsonDepth) break;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// Assembles the value low byte first, whatever the machine's byte order, and works at unaligned
// addresses.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool Load(const uint8_t* data, size_t size, const std::string& base_dir, FileBudget* budget,
          tinygltf::Model* model, std::string* error, std::vector<std::string>* warnings) {
  const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
  const char* json = reinterpret_cast<const char*>(data);
  size_t json_size = size;
  if (binary) {
    // The size test has to come first: it makes the reads up to byte 19 valid and keeps size - 20
    // from wrapping. The version is at byte 4, the JSON chunk's length at 12, its type at 16 and
    // its text at 20.
    if (size < 20 || U32(data + 4) != 2 || std::memcmp(data + 16, "JSON", 4) != 0 ||
        U32(data + 12) > size - 20) {
      *error = "not a valid binary glTF 2.0 file (its header or JSON chunk is damaged)";
      return false;
    }
    json = reinterpret_cast<const char*>(data + 20);
    json_size = U32(data + 12);
  } else {
    // i serves only to find the first meaningful character; json still points at the start. The
    // extra test for '\0' is needed because strchr also matches the terminator of its search
    // string.
    size_t i = 0;
    while (i < size && std::strchr(" \t\r\n", json[i]) != nullptr && json[i] != '\0') ++i;
    // A UTF-8 byte order mark is allowed before the JSON.
    if (i + 3 <= size && std::memcmp(json + i, "\xEF\xBB\xBF", 3) == 0) i += 3;
    if (i >= size || json[i] != '{') {
      *error = "not a glTF file (neither binary glTF nor a JSON object)";
      return false;
    }
  }
  if (JsonDepth(json, json_size) > kMaxJsonDepth) {
    *error = "its JSON is nested more than " + std::to_string(kMaxJsonDepth) + " levels deep";
    return false;
  }
  // tinygltf takes the length as unsigned int, so a larger size would be cut short by the casts
  // below.
  if (size > std::numeric_limits<unsigned int>::max()) {
    *error = "the file is too large";
    return false;
  }
  tinygltf::TinyGLTF loader;
  loader.SetFsCallbacks({FileExists, ExpandFilePath, ReadWholeFile, WriteWholeFile, budget});
  // KeepImageBytes looks up buffers through this pointer, so it must be the same model that the
  // load call below fills.
  loader.SetImageLoader(KeepImageBytes, model);
  std::string err, warn;
  bool ok = false;
  try {
    ok = binary ? loader.LoadBinaryFromMemory(model, &err, &warn, data,
                                              static_cast<unsigned int>(size), base_dir)
                : loader.LoadASCIIFromString(model, &err, &warn, json,
                                             static_cast<unsigned int>(size), base_dir);
  } catch (const std::bad_alloc&) {
    err = "out of memory";
  } catch (const std::exception& e) {
    err = e.what();
  }
  // Splits on newlines and drops empty lines: "a\n\nb" gives "a" and "b".
  auto lines = [](const std::string& text, std::vector<std::string>* out) {
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      if (end > start) out->push_back(text.substr(start, end - start));
      start = end + 1;
    }
  };
  // Warnings are handed over before the result is tested, so a failed load delivers them too.
  if (warnings != nullptr) lines(warn, warnings);
  if (!ok) {
    std::vector<std::string> reasons;
    lines(err, &reasons);
    *error = reasons.empty() ? "not a readable glTF file" : reasons.front();
    // At most three reasons go into the message, joined to keep it on one line.
    for (size_t i = 1; i < reasons.size() && i < 3; ++i) *error += "; " + reasons[i];
    return false;
  }
  return true;
}

}  // namespace

bool LoadMemory(const uint8_t* data, size_t size, const std::string& base_dir,
                const LoadLimits& limits, tinygltf::Model* model, std::string* error,
                std::vector<std::string>* warnings) {
  FileBudget budget{limits, 0};
  if (size > limits.max_bytes) {
    *error = "the file is over " + Megabytes(limits.max_bytes);
    return false;
  }
  // The main file counts against the limit too, so external files get what it leaves over. The
  // check above ensures that used starts within the limit.
  budget.used = size;
  return Load(data, size, base_dir, &budget, model, error, warnings);
}

bool LoadFile(const std::string& path, const LoadLimits& limits, tinygltf::Model* model,
              std::string* error, std::vector<std::string>* warnings) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "cannot open it";
    return false;
  }
  // Tested before the buffer is allocated; LoadMemory repeats the test for callers that bring
  // their own bytes.
  if (static_cast<uint64_t>(st.st_size) > limits.max_bytes) {
    *error = "the file is over " + Megabytes(limits.max_bytes);
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  std::ifstream in(path, std::ios::binary);
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    *error = "cannot read it";
    return false;
  }
  const size_t slash = path.find_last_of('/');
  // Keeps the slash: "models/a/b.gltf" gives "models/a/". A bare file name gives an empty folder.
  const std::string base_dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  return LoadMemory(bytes.data(), bytes.size(), base_dir, limits, model, error, warnings);
}

}  // namespace kelvo::meshio::gltf
