/*
 * Grows a JSON document and one byte buffer side by side. Number lists are packed to bytes, stored
 * as a view of the buffer and described by an accessor; each step returns an index, which later
 * items use as their reference, so data has to be added before whatever points to it. The two
 * writers work on copies and fill in the buffer entry only then, when its length is known, so a
 * builder can be written repeatedly or extended afterwards.
 */
#include "gltf_builder.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cstring>

namespace kelvo::meshio::testing {

using nlohmann::json;

GltfBuilder::GltfBuilder() {
  doc_ = {{"asset", {{"version", "2.0"}, {"generator", "kelvo tests"}}}};
}

int GltfBuilder::Add(const char* array, json item) {
  if (!doc_.contains(array)) doc_[array] = json::array();
  doc_[array].push_back(std::move(item));
  return static_cast<int>(doc_[array].size()) - 1;
}

// Padding goes in before the data, so each view starts on a multiple of 4, as 4-byte components
// need, and byteLength counts only real bytes. With 5 bytes stored, the next view starts at 8.
int GltfBuilder::View(const std::vector<uint8_t>& bytes) {
  while (bin_.size() % 4 != 0) bin_.push_back(0);
  const size_t offset = bin_.size();
  bin_.insert(bin_.end(), bytes.begin(), bytes.end());
  return Add("bufferViews", {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes.size()}});
}

int GltfBuilder::Floats(const std::vector<float>& values, const std::string& type, bool minmax) {
  std::vector<uint8_t> bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  const size_t n = type == "SCALAR" ? 1 : type == "VEC2" ? 2 : type == "VEC3" ? 3 : type == "VEC4" ? 4 : 16;
  json a = {{"bufferView", View(bytes)}, {"componentType", 5126}, {"count", values.size() / n}, {"type", type}};
  if (minmax) {
    // Bounds are per component: in a VEC3 list, values[4] is the y of the second element. A NaN
    // fails both comparisons, so it stays in the bytes but never reaches min or max.
    std::vector<float> lo(n, 1e30f), hi(n, -1e30f);
    for (size_t i = 0; i < values.size(); ++i) {
      lo[i % n] = std::min(lo[i % n], values[i]);
      hi[i % n] = std::max(hi[i % n], values[i]);
    }
    a["min"] = lo;
    a["max"] = hi;
  }
  return Add("accessors", a);
}

int GltfBuilder::Uints(const std::vector<uint32_t>& values, const std::string& type, int component) {
  const size_t size = component == 5121 ? 1 : component == 5123 ? 2 : 4;
  std::vector<uint8_t> bytes;
  for (uint32_t v : values) {
    // Low byte first, as glTF stores numbers. Bits above the component size are dropped: 300 as
    // 5121 becomes 44.
    for (size_t b = 0; b < size; ++b) bytes.push_back(static_cast<uint8_t>(v >> (8 * b)));
  }
  const size_t n = type == "SCALAR" ? 1 : 4;
  return Add("accessors", {{"bufferView", View(bytes)}, {"componentType", component},
                           {"count", values.size() / n}, {"type", type}});
}

void GltfBuilder::Scene(const std::vector<int>& roots) {
  // The extra braces make an object inside the array; with one pair fewer it would hold a plain
  // name and value list. A second call replaces the scene.
  doc_["scenes"] = json::array({{{"nodes", roots}}});
  doc_["scene"] = 0;
}

std::string GltfBuilder::Json(const std::string& buffer_uri) const {
  json d = doc_;
  if (!bin_.empty()) {
    const std::string uri = buffer_uri.empty()
                                ? "data:application/octet-stream;base64," + Base64(bin_)
                                : buffer_uri;
    d["buffers"] = json::array({{{"byteLength", bin_.size()}, {"uri", uri}}});
  }
  return d.dump();
}

std::vector<uint8_t> GltfBuilder::Glb() const {
  json d = doc_;
  std::vector<uint8_t> bin = bin_;
  while (bin.size() % 4 != 0) bin.push_back(0);
  // Without a uri, buffer 0 means the BIN chunk. Its byteLength leaves out the padding, which the
  // chunk length includes.
  if (!bin.empty()) d["buffers"] = json::array({{{"byteLength", bin_.size()}}});
  std::string text = d.dump();
  while (text.size() % 4 != 0) text += ' ';
  std::vector<uint8_t> out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // 12 bytes of file header, then 8 before each chunk: 104 of JSON and 44 of binary give 176.
  const uint32_t total = 12 + 8 + static_cast<uint32_t>(text.size()) +
                         (bin.empty() ? 0 : 8 + static_cast<uint32_t>(bin.size()));
  out.insert(out.end(), {'g', 'l', 'T', 'F'});
  u32(2);
  u32(total);
  u32(static_cast<uint32_t>(text.size()));
  out.insert(out.end(), {'J', 'S', 'O', 'N'});
  out.insert(out.end(), text.begin(), text.end());
  if (!bin.empty()) {
    u32(static_cast<uint32_t>(bin.size()));
    out.insert(out.end(), {'B', 'I', 'N', 0});
    out.insert(out.end(), bin.begin(), bin.end());
  }
  return out;
}

std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t a = bytes[i];
    const uint32_t b = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    const uint32_t c = i + 2 < bytes.size() ? bytes[i + 2] : 0;
    // Three bytes form 24 bits, cut into four 6-bit digits. The single byte 77 gives digits 19 and
    // 16, then padding: "TQ==".
    const uint32_t v = a << 16 | b << 8 | c;
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[v >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

std::vector<uint8_t> SolidPng(int width, int height, uint32_t rgba) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < width * height; ++i) {
    // Red is the highest byte: 0x3366CCFF gives 33, 66, CC, FF.
    pixels.insert(pixels.end(), {static_cast<uint8_t>(rgba >> 24), static_cast<uint8_t>(rgba >> 16),
                                 static_cast<uint8_t>(rgba >> 8), static_cast<uint8_t>(rgba)});
  }
  std::vector<uint8_t> out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* o = static_cast<std::vector<uint8_t>*>(context);
        o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &out, width, height, 4, pixels.data(), width * 4);
  return out;
}

}  // namespace kelvo::meshio::testing
