/*
 * Projects a picture, optionally with a second layer, straight down onto the sea by drawing nine
 * of its patches again. AttachTo sets defaults and LoadProperties overrides them; both end in
 * LoadLayers, which loads the pictures and has TDecalCoverage count the first one's non-clear
 * texels. Render borrows the ocean's vertex buffer, wave positions and record of drawn patches, so
 * the sea must draw first. With trimming on, it tests the triangles against box and coverage and
 * draws the kept ones from index buffers of its own.
 */
#include "nodes/gfx_proj_texture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "nodes/ocean.h"
#include "ocean/wave_field.h"
#include "platform/math/matrix.h"
#include "render/effect_library.h"
#include "render/render_device.h"
#include "render/shortcuts.h"
#include "render/vertex_buffer_pool.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

void TNode_GFX_OceanProj::AttachTo(TNode* owner) {
  TScene& scene = TScene::Instance();
  scene.AddDrawEntry(this, &TNode_GFX::Render, 11);
  TNode_GFX::AttachTo(owner);
  CopyText(first_layer_name, kTextCapacity, "cannon_plat.tga");
  CopyText(first_layer_path, kTextCapacity, "Data/Textures/Decals/");
  CopyText(second_layer_name, kTextCapacity, "water.ifl");
  CopyText(second_layer_path, kTextCapacity, "Data/Textures/Water2/");
  use_secondLayer = false;
  size = 5.0f;
  // Without "x" and "z" in the file the projection stays where the camera was.
  x = scene.CameraPose().eye.x;
  z = scene.CameraPose().eye.z;
  angle = 0;
  sec_layer_tile = 1.0f;
  LoadLayers();
}

// Must run again whenever a name or path changes. The first layer alone decides what is trimmed,
// even with the second in use.
void TNode_GFX_OceanProj::LoadLayers() {
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  firstLayer = textures.LoadTexture(first_layer_name, first_layer_path);
  secondLayer = textures.LoadTexture(second_layer_name, second_layer_path);
  coverage_.Build(firstLayer);
}

// Builds a summed table: the entry at (row, col) counts the texels of non-zero alpha above that
// row and left of that column. For a 2 x 2 picture clear just at its top left, the rows are 0 0 0,
// 0 0 1 and 0 1 3.
void TDecalCoverage::Build(const render::TTextureRef& picture) {
  // Cleared first, so an early return leaves width_ at 0, which makes Any keep whatever touches
  // the picture's square.
  width_ = height_ = 0;
  counts_.clear();
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  const render::TTextureEntry* entry = textures.Entry(picture.index);
  // A list changes its picture as it plays; only a plain picture of known texels counts.
  if (entry == nullptr || entry->list || entry->kind != render::kKindTexture2D ||
      !textures.IsLoaded(picture)) {
    return;
  }
  const gfx::Surface* surface = textures.GetSurface(picture, 0);
  if (surface == nullptr || surface->format() != gfx::Format::A8R8G8B8 || surface->width() <= 0 ||
      surface->height() <= 0) {
    return;
  }
  const gfx::LockedRect locked = textures.LockRect(picture, 0);
  if (locked.bits == nullptr) return;
  const int w = surface->width(), h = surface->height();
  // A pitch too small for w texels of four bytes leaves no counts, but the lock is still released
  // below.
  if (locked.pitch >= 4 * w) {
    counts_.assign(static_cast<size_t>(w + 1) * static_cast<size_t>(h + 1), 0);
    const auto* bits = static_cast<const uint8_t*>(locked.bits);
    for (int row = 0; row < h; ++row) {
      uint32_t line = 0;
      for (int col = 0; col < w; ++col) {
        line += bits[static_cast<size_t>(row) * static_cast<size_t>(locked.pitch) +
                     static_cast<size_t>(col) * 4 + 3] != 0;
        counts_[static_cast<size_t>(row + 1) * static_cast<size_t>(w + 1) + col + 1] =
            counts_[static_cast<size_t>(row) * static_cast<size_t>(w + 1) + col + 1] + line;
      }
    }
    width_ = w;
    height_ = h;
  }
  textures.UnlockRect(picture, 0);
}

bool TDecalCoverage::Any(float u0, float u1, float v0, float v1) const {
  // Wholly outside the picture the border shows, whose alpha is 0.
  if (!(u1 >= 0.0f - kReach && u0 <= 1.0f + kReach && v1 >= 0.0f - kReach && v0 <= 1.0f + kReach)) {
    // The condition is negated as a whole so that a NaN limit ends here too and never reaches the
    // conversions to int.
    return false;
  }
  if (width_ == 0) return true;
  // Texels a linear filter reads over that range, one more on each side for rounding.
  const auto span = [](float lo, float hi, int n, int* first, int* last) {
    // Texel centres lie at half steps, hence the -0.5. Clamping comes before the cast because
    // converting an out-of-range float to int is undefined. With n = 256 and lo = hi = 0.5 both
    // give 127.5, so texels 126 to 129 are checked.
    const float a = std::clamp(lo * static_cast<float>(n) - 0.5f, -2.0f, static_cast<float>(n) + 2);
    const float b = std::clamp(hi * static_cast<float>(n) - 0.5f, -2.0f, static_cast<float>(n) + 2);
    *first = std::max(0, static_cast<int>(std::floor(a)) - 1);
    *last = std::min(n - 1, static_cast<int>(std::floor(b)) + 2);
    return *first <= *last;
  };
  int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  if (!span(u0, u1, width_, &c0, &c1) || !span(v0, v1, height_, &r0, &r1)) return false;
  const size_t stride = static_cast<size_t>(width_) + 1;
  const auto at = [&](int row, int col) {
    return counts_[static_cast<size_t>(row) * stride + static_cast<size_t>(col)];
  };
  // The four corner sums leave the count inside the rectangle. In the 2 x 2 example the bottom
  // right texel gives 3 - 1 - 1 + 0 = 1. Unsigned wrap-around in between cancels out.
  return at(r1 + 1, c1 + 1) - at(r0, c1 + 1) - at(r1 + 1, c0) + at(r0, c0) > 0;
}

void TNode_GFX_OceanProj::Detach() {
  TScene::Instance().RemoveDrawEntry(this, &TNode_GFX::Render);
}

void TNode_GFX_OceanProj::LoadProperties(const tinyxml2::XMLElement* properties) {
  // Without properties the defaults and layers from AttachTo stay in force.
  if (properties == nullptr) return;
  ReadText(properties, "first_layer_name", first_layer_name, kTextCapacity);
  ReadText(properties, "first_layer_path", first_layer_path, kTextCapacity);
  ReadText(properties, "second_layer_name", second_layer_name, kTextCapacity);
  ReadText(properties, "second_layer_path", second_layer_path, kTextCapacity);
  ReadBool(properties, "use_secondLayer", &use_secondLayer);
  ReadFloat(properties, "x", &x);
  ReadFloat(properties, "z", &z);
  ReadFloat(properties, "size", &size);
  ReadFloat(properties, "angle", &angle);
  ReadFloat(properties, "sec_layer_tile", &sec_layer_tile);
  LoadLayers();
}

void TNode_GFX_OceanProj::SaveProperties(TSceneWriter& writer) {
  writer.WriteText("first_layer_name", first_layer_name);
  writer.WriteText("first_layer_path", first_layer_path);
  writer.WriteText("second_layer_name", second_layer_name);
  writer.WriteText("second_layer_path", second_layer_path);
  writer.WriteBool("use_secondLayer", use_secondLayer);
  writer.WriteFloat("x", x);
  writer.WriteFloat("z", z);
  writer.WriteFloat("size", size);
  writer.WriteFloat("angle", angle);
  writer.WriteFloat("sec_layer_tile", sec_layer_tile);
}

void TNode_GFX_OceanProj::Render() {
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  const auto* sea = dynamic_cast<const TNode_Ocean*>(Owner());
  if (sea == nullptr || d.device() == nullptr || !d.VertexShaderAtLeast(2, 0) ||
      !pool.IsCreated(sea->vertexBuffer)) {
    return;
  }
  render::TEffectLibrary& fx = render::TEffectLibrary::Instance();
  render::TTextureLibrary& textures = render::TTextureLibrary::Instance();
  const render::TEffectRef effect = fx.FindEffect("Ocean");
  fx.SetFloat(effect, "proj_x", x);
  fx.SetFloat(effect, "proj_z", z);
  fx.SetFloat(effect, "proj_size", size);
  fx.SetFloat(effect, "proj_angle", angle);
  pool.BindVertexBuffer(0, sea->vertexBuffer);
  textures.SetTexture(0, firstLayer);
  if (use_secondLayer) {
    fx.Begin(effect, "OceanProj2Layer");
    textures.SetTexture(1, secondLayer);
    fx.SetFloat(effect, "proj_tile", sec_layer_tile);
  } else {
    fx.Begin(effect, "OceanProj");
  }

  const float s = sea->oceanScale;
  const math::Matrix viewProjection = d.GetView() * d.GetProjection();
  // Outside the projected square the border (transparent black) leaves the water as it
  // was, and so does the picture wherever its alpha is 0: only triangles whose texels (with
  // the filter's reach) have some alpha change anything.
  const bool trim = render::ShortcutOn(render::TShortcut::kOceanWakeTrim) && std::isfinite(x) &&
                    std::isfinite(z) && std::isfinite(size) && std::isfinite(angle) &&
                    std::isfinite(s) && s > 0 && std::fabs(size) > 0;
  // Half the side of the upright box around the turned square, plus slack. With size 5 and angle 0
  // it is 2.5 + 0.1 + 1 = 3.6; at an eighth of a turn the first term grows to about 3.54.
  const float reach =
      0.5f * std::fabs(size) * (std::fabs(std::cos(angle)) + std::fabs(std::sin(angle))) +
      0.02f * std::fabs(size) + 1.0f;
  const float boxX0 = x - reach, boxX1 = x + reach, boxZ0 = z - reach, boxZ1 = z + reach;
  const float c = std::cos(angle), sn = std::sin(angle);
  const auto& vertices = sea->waves.V();
  // The nine patches of the ocean's own grid around the origin, where its drift puts them.
  constexpr auto kPatch = static_cast<float>(ocean::kWavePatchLength);
  while (fx.BeginPass(effect)) {
    // Stepped in the loop header, so a skipped patch still uses up its number and each patch keeps
    // its own buffer: a = 0, b = 1 is slot 5.
    int slot = 0;
    for (int a = -1; a <= 1; ++a) {
      for (int b = -1; b <= 1; ++b, ++slot) {
        math::Matrix local = math::MatrixScaling(s, s, s);
        // Grid place and drift are in unscaled wave units, so both are multiplied by s; the height
        // offset is used as it is.
        local.m[3][0] = (a * kPatch + sea->offX - kPatch / 2) * s;
        local.m[3][1] = sea->fOffsetY;
        local.m[3][2] = (b * kPatch + sea->offZ - kPatch / 2) * s;
        int indexBuffer = sea->indexBuffer;
        uint32_t triangles = ocean::kWaveIndices / 3;
        // The decal lies on the very triangles the sea drew this patch with (a distant
        // patch is coarser); where the sea drew nothing there is nothing to lie on.
        const TNode_Ocean::TPatchDraw* drawn =
            sea->DrawnPatch(a * kPatch - kPatch / 2, b * kPatch - kPatch / 2);
        if (drawn != nullptr) {
          indexBuffer = drawn->indexBuffer;
          triangles = static_cast<uint32_t>(drawn->triangles);
        }
        if (trim) {
          // A patch without a record is skipped just when the sea reports having drawn; otherwise
          // the full index list stands in.
          if (drawn == nullptr && sea->HasDrawn()) continue;
          const std::vector<uint16_t>& all =
              drawn != nullptr && drawn->indices != nullptr ? *drawn->indices : sea->FullIndices();
          kept_.clear();
          const float cornerX = local.m[3][0];
          const float cornerZ = local.m[3][2];
          for (size_t t = 0; t + 2 < all.size(); t += 3) {
            float x0 = 0, x1 = 0, z0 = 0, z1 = 0, u0 = 0, u1 = 0, v0 = 0, v1 = 0;
            for (size_t k = 0; k < 3; ++k) {
              const auto& p = vertices[all[t + k]];
              const float wx = static_cast<float>(p.x) * s + cornerX;
              const float wz = static_cast<float>(p.z) * s + cornerZ;
              const float dx = (wx - x) / size, dz = (wz - z) / size;
              // Turns the offset from the centre into the picture's axes, with 0.5 as the middle:
              // at angle 0 and size 5, a point 2.5 units along x gets u = 1, v = 0.5. It must
              // agree with the effect's own projection, or visible triangles would be dropped.
              const float u = c * dx + sn * dz + 0.5f, v = c * dz - sn * dx + 0.5f;
              // The first corner seeds the limits; starting from 0 would stretch every range to
              // include 0.
              x0 = k == 0 ? wx : std::min(x0, wx);
              x1 = k == 0 ? wx : std::max(x1, wx);
              z0 = k == 0 ? wz : std::min(z0, wz);
              z1 = k == 0 ? wz : std::max(z1, wz);
              u0 = k == 0 ? u : std::min(u0, u);
              u1 = k == 0 ? u : std::max(u1, u);
              v0 = k == 0 ? v : std::min(v0, v);
              v1 = k == 0 ? v : std::max(v1, v);
            }
            // The box test is cheaper and spares distant triangles the texel lookup.
            if (x1 < boxX0 || x0 > boxX1 || z1 < boxZ0 || z0 > boxZ1) continue;
            if (!coverage_.Any(u0, u1, v0, v1)) continue;
            kept_.insert(kept_.end(), all.begin() + static_cast<std::ptrdiff_t>(t),
                         all.begin() + static_cast<std::ptrdiff_t>(t) + 3);
          }
          if (kept_.empty()) continue;
          int& buffer = trimmed_[static_cast<size_t>(slot)];
          // Made on first use with room for a full patch, so the same buffer can be refilled as
          // the number of kept triangles changes.
          if (buffer < 0) pool.CreateIndexBuffer(buffer, ocean::kWaveIndices);
          uint16_t* out = pool.LockIndexBuffer(buffer);
          if (out == nullptr) continue;
          std::copy(kept_.begin(), kept_.end(), out);
          pool.UnlockIndexBuffer(buffer);
          indexBuffer = buffer;
          triangles = static_cast<uint32_t>(kept_.size() / 3);
        }
        fx.SetMatrix(effect, "view_proj_matrix", local * viewProjection);
        fx.SetMatrix(effect, "loc_matrix", local);
        // The matrices are set inside an open pass, so they need committing before the draw.
        fx.CommitChanges(effect);
        pool.BindIndexBuffer(indexBuffer);
        // Set for this draw alone: with wrapping the picture would repeat across the patch, and
        // later users of stage 0 get wrapping back.
        d.SetSamplerState(0, gfx::SS::AddressU, gfx::Address::Border);
        d.SetSamplerState(0, gfx::SS::AddressV, gfx::Address::Border);
        // Kept indices still point into the sea's full grid, hence the full vertex count.
        d.DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, ocean::kWaveVertices, 0,
                               triangles);
        d.SetSamplerState(0, gfx::SS::AddressU, gfx::Address::Wrap);
        d.SetSamplerState(0, gfx::SS::AddressV, gfx::Address::Wrap);
      }
    }
    fx.EndPass(effect);
  }
  fx.End(effect);
  d.SetTexture(0, nullptr);
  d.SetTexture(1, nullptr);
}

TNode_GFX_OceanProj_Desc::TNode_GFX_OceanProj_Desc() {
  // Render casts its owner to TNode_Ocean and draws nothing for another type.
  AddAllowedType("Ocean");
}

}  // namespace kelvo::scene
