// Materials and their textures. Pictures are checked by decoding them; PNG and JPEG files
// are copied as they are, anything else stb_image reads (and a picture whose Base Color
// factor is not white) is written as PNG. A material without a picture gets a 1 x 1 PNG
// of its colour.
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "kelvo-mesh/gltf/import_model.h"

namespace kelvo::meshio::gltf {
namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

double ToLinear(double s) {
  return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

uint8_t ToSrgbByte(double linear) {
  linear = std::clamp(linear, 0.0, 1.0);
  const double s = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::lround(s * 255));
}

void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

std::vector<uint8_t> EncodePng(const Picture& p) {
  std::vector<uint8_t> out;
  if (stbi_write_png_to_func(AppendBytes, &out, p.width, p.height, 4, p.rgba.data(), p.width * 4) == 0) {
    throw BadInput("a picture could not be encoded as PNG");
  }
  return out;
}

Picture Decode(const std::vector<uint8_t>& bytes, const std::string& what, int max_side) {
  if (bytes.empty()) throw BadInput(what + ": no picture data (a missing file?)");
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    throw BadInput(what + ": the picture is too large");
  }
  const auto* data = bytes.data();
  const int size = static_cast<int>(bytes.size());
  int w = 0, h = 0, comp = 0;
  if (stbi_info_from_memory(data, size, &w, &h, &comp) == 0) {
    throw BadInput(what + ": the picture does not decode (" + stbi_failure_reason() + ")");
  }
  if (w <= 0 || h <= 0 || w > max_side || h > max_side) {
    throw BadInput(what + ": the picture is " + std::to_string(w) + " x " + std::to_string(h) +
                   ", more than " + std::to_string(max_side) + " a side");
  }
  stbi_uc* pixels = stbi_load_from_memory(data, size, &w, &h, &comp, 4);
  if (pixels == nullptr) {
    throw BadInput(what + ": the picture does not decode (" + stbi_failure_reason() + ")");
  }
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(pixels);
  return p;
}

const char* EncodedKind(const std::vector<uint8_t>& bytes) {
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return "png";
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return "jpg";
  return nullptr;
}

bool White(const std::vector<double>& factor) {
  return std::all_of(factor.begin(), factor.end(), [](double f) { return f == 1.0; });
}

class Textures {
 public:
  explicit Textures(Context& c) : c_(c) {}

  // The file of a texture slot, the factor multiplied in (empty: none).
  std::string File(int texture, const std::vector<double>& factor, const std::string& label,
                   int* wrap_s, int* wrap_t) {
    const auto& model = c_.model;
    if (texture < 0 || static_cast<size_t>(texture) >= model.textures.size()) {
      throw BadInput(label + ": texture " + std::to_string(texture) + " does not exist");
    }
    const tinygltf::Texture& t = model.textures[static_cast<size_t>(texture)];
    if (wrap_s != nullptr) {
      *wrap_s = *wrap_t = TINYGLTF_TEXTURE_WRAP_REPEAT;
      if (t.sampler >= 0 && static_cast<size_t>(t.sampler) < model.samplers.size()) {
        *wrap_s = model.samplers[static_cast<size_t>(t.sampler)].wrapS;
        *wrap_t = model.samplers[static_cast<size_t>(t.sampler)].wrapT;
      }
    }
    if (t.source < 0 || static_cast<size_t>(t.source) >= model.images.size()) {
      throw BadInput(label + ": texture " + std::to_string(texture) +
                     " has no picture this import reads");
    }
    const int image = t.source;
    const bool plain = factor.empty() || White(factor);
    const auto key = std::make_pair(image, plain ? std::vector<double>{} : factor);
    if (auto it = done_.find(key); it != done_.end()) return it->second;

    const tinygltf::Image& img = model.images[static_cast<size_t>(image)];
    const std::string what = label + ": picture " + std::to_string(image) +
                             (img.name.empty() ? "" : " (" + img.name + ")");
    Picture picture = Decode(img.image, what, c_.options.max_texture_side);
    const std::string stem = c_.options.name + "_" +
                             (img.name.empty() ? "image" + std::to_string(image) : img.name);
    const char* kind = EncodedKind(img.image);
    std::string file;
    if (plain && kind != nullptr) {
      file = AddFile(c_, stem + "." + kind, img.image);
    } else {
      if (!plain) Multiply(&picture, factor);
      file = AddFile(c_, plain ? stem + ".png" : label_stem_ + ".png", EncodePng(picture));
    }
    done_[key] = file;
    return file;
  }

  std::string Colour(const std::vector<double>& factor) {
    Picture p;
    p.width = p.height = 1;
    p.rgba = {ToSrgbByte(factor[0]), ToSrgbByte(factor[1]), ToSrgbByte(factor[2]),
              static_cast<uint8_t>(std::lround(std::clamp(factor[3], 0.0, 1.0) * 255))};
    return AddFile(c_, label_stem_ + ".png", EncodePng(p));
  }

  void SetMaterialStem(const std::string& stem) { label_stem_ = stem; }

 private:
  static void Multiply(Picture* p, const std::vector<double>& f) {
    uint8_t lut[3][256];
    for (int ch = 0; ch < 3; ++ch) {
      for (int v = 0; v < 256; ++v) lut[ch][v] = ToSrgbByte(ToLinear(v / 255.0) * f[static_cast<size_t>(ch)]);
    }
    for (size_t i = 0; i < p->rgba.size(); i += 4) {
      for (size_t ch = 0; ch < 3; ++ch) p->rgba[i + ch] = lut[ch][p->rgba[i + ch]];
      p->rgba[i + 3] = static_cast<uint8_t>(std::lround(p->rgba[i + 3] * std::clamp(f[3], 0.0, 1.0)));
    }
  }

  Context& c_;
  std::string label_stem_;
  std::map<std::pair<int, std::vector<double>>, std::string> done_;
};

int32_t Tile(int wrap) { return wrap == TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT ? 0 : 1; }

std::vector<int> UsedMaterials(const Context& c) {
  std::vector<int> used;
  for (int node : c.graph.order()) {
    const int mesh = c.model.nodes[static_cast<size_t>(node)].mesh;
    if (mesh < 0) continue;
    if (static_cast<size_t>(mesh) >= c.model.meshes.size()) {
      throw BadInput(c.NodeLabel(node) + ": mesh " + std::to_string(mesh) + " does not exist");
    }
    for (const tinygltf::Primitive& p : c.model.meshes[static_cast<size_t>(mesh)].primitives) {
      const int m = p.material;
      if (m >= 0 && static_cast<size_t>(m) >= c.model.materials.size()) {
        throw BadInput(c.NodeLabel(node) + ": material " + std::to_string(m) + " does not exist");
      }
      if (std::find(used.begin(), used.end(), m) == used.end()) used.push_back(m);
    }
  }
  return used;
}

}  // namespace

void BuildMaterials(Context& c) {
  Textures textures(c);
  for (int m : UsedMaterials(c)) {
    static const tinygltf::Material kDefault = [] {
      tinygltf::Material d;
      d.name = "default";
      return d;
    }();
    const tinygltf::Material& gm = m >= 0 ? c.model.materials[static_cast<size_t>(m)] : kDefault;
    const std::string label = "material " + (gm.name.empty() ? std::to_string(m) : gm.name);
    textures.SetMaterialStem(c.options.name + "_" +
                             (gm.name.empty() ? "material" + std::to_string(m) : gm.name));
    std::vector<double> factor = gm.pbrMetallicRoughness.baseColorFactor;
    if (factor.size() != 4 || std::any_of(factor.begin(), factor.end(), [](double f) { return !std::isfinite(f); })) {
      throw BadInput(label + ": its base colour is not four finite numbers");
    }
    EmdMaterial out;
    const tinygltf::TextureInfo& base = gm.pbrMetallicRoughness.baseColorTexture;
    if (base.index >= 0) {
      int wrap_s = 0, wrap_t = 0;
      out.textures.push_back(textures.File(base.index, factor, label, &wrap_s, &wrap_t));
      out.tile_u = Tile(wrap_s);
      out.tile_v = Tile(wrap_t);
      if (wrap_s == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE || wrap_t == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE) {
        c.Warn(label + ": the saver has no clamped textures; its picture repeats");
      }
      if (base.texCoord != 0) c.Warn(label + ": the base colour picture is always read at UV map 0");
    } else {
      out.textures.push_back(textures.Colour(factor));
    }
    if (gm.occlusionTexture.index >= 0) {
      out.textures.push_back(textures.File(gm.occlusionTexture.index, {}, label, nullptr, nullptr));
    }
    if (gm.emissiveTexture.index >= 0) {
      out.textures.push_back(textures.File(gm.emissiveTexture.index, {}, label, nullptr, nullptr));
    }
    c.emd_material[m] = static_cast<int>(c.result->mesh.materials.size());
    c.double_sided.push_back(gm.doubleSided);
    c.result->mesh.materials.push_back(out);
  }
}

}  // namespace kelvo::meshio::gltf
