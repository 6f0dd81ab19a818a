/*
 * Runs the cameras of a scene as an endless shuffled playlist and hides the cut between two of
 * them under a fading copy of the last frame. Update drives it: it builds the playlist when
 * current is -1, runs the current entry until that reports its end, then moves on and starts the
 * next. StartCamera captures the frame and sets fade, Update lowers fade, and Render draws the
 * picture while any opacity is left. BuildPlaylist has to run before StartCamera, which indexes
 * the playlist with current.
 */
#include "nodes/saver_controller.h"

#include <algorithm>

#include "nodes/back2d.h"
#include "nodes/camera_track.h"
#include "nodes/static_camera.h"
#include "render/render_device.h"
#include "render/vertex_buffer_pool.h"
#include "render/view_camera.h"
#include "scene/commands.h"
#include "scene/scene.h"

namespace kelvo::scene {
namespace {

constexpr float kFadeRate = 0.5f;  // a cross-fade lasts two seconds
constexpr float kQuadDepth = 0.75f;


// r / 32767 scaled to 0 .. count - 0.01, its integer part.
int PickBelow(int count) {
  const double scaled = static_cast<double>(Random()) / TRandomSource::kMax * (count - 0.01);
  // For count 4 the largest random value gives 3.99 and so index 3. The count must be at least 1,
  // since clamp needs its upper bound not to lie below 0.
  return std::clamp(static_cast<int>(scaled), 0, count - 1);
}

}  // namespace

void TNode_SaverController::Init() {
  orderKey = kDrawLevel;
  TScene::Instance().AddDrawEntry(this, &TNode::Render, kDrawLevel);
  scale = {1, 1, 1};
  position = {0, 0, 0};
  fadePicture = render::TTextureLibrary::Instance().CreateRenderTexture(
      kFadePictureSize, kFadePictureSize, 3, gfx::Format::A8R8G8B8, false);
  CreateScreenQuad(quad);
  firstStart = true;
  fade = 0;
}

// The -1 makes the next playing Update build a new cycle. The old playlist stays, so its last
// camera is still known there.
void TNode_SaverController::StoreStartState() {
  firstStart = true;
  current = -1;
  fade = 0;
}

// Playing leaves the last camera's lens applied, so the default one is put back.
void TNode_SaverController::RestoreStartState() {
  render::TViewCamera::Instance().Apply(render::ControllerDefaultLens());
}

void TNode_SaverController::BuildPlaylist() {
  // The camera shown last, which the new cycle must not open with: the screen would show
  // the same shot twice in a row.
  const TPlaylistEntry previousLast = playlist.empty() ? TPlaylistEntry{} : playlist.back();
  const bool hadOne = !playlist.empty();
  current = -1;
  playlist.clear();
  TScene& scene = TScene::Instance();
  if (const TNodeGroup* tracks = scene.FindGroup("CameraTrack")) {
    for (TNode* node : tracks->nodes) {
      if (auto* track = dynamic_cast<TNode_CameraTrack*>(node)) {
        playlist.push_back({TPlaylistEntry::kTrack, track, nullptr});
      }
    }
  }
  if (const TNodeGroup* stills = scene.FindGroup("StaticCamera")) {
    for (TNode* node : stills->nodes) {
      if (auto* still = dynamic_cast<TNode_StaticCamera*>(node)) {
        playlist.push_back({TPlaylistEntry::kStatic, nullptr, still});
      }
    }
  }
  const int count = static_cast<int>(playlist.size());
  // Gives 25 to 125 swaps. Both picks may be the same entry, which makes that swap do nothing.
  const int swaps = static_cast<int>(static_cast<double>(Random()) / TRandomSource::kMax * 100 + 25);
  for (int k = 0; k < swaps && count > 0; ++k) {
    const int i = PickBelow(count);
    const int j = PickBelow(count);
    std::swap(playlist[static_cast<size_t>(i)], playlist[static_cast<size_t>(j)]);
  }
  // A new cycle never starts with the camera that ended the last one.
  if (hadOne && count > 1 && playlist.front() == previousLast) {
    // A swap keeps all the cameras in the cycle. A lone camera has nothing to trade with and
    // simply repeats.
    std::swap(playlist.front(), playlist.back());
  }
  current = 0;
}

void TNode_SaverController::StartCamera() {
  if (current < 0 || playlist.empty()) return;
  if (firstStart) {
    // A lone static camera keeps the flag set, so its restarts never cross-fade into the same
    // still view. A lone track clears it and does cross-fade.
    firstStart = playlist.size() == 1 && playlist.front().kind == TPlaylistEntry::kStatic;
  } else {
    // The last frame of the camera before, to fade out of.
    render::TTextureLibrary::Instance().CopyBackBuffer(fadePicture);
    fade = 1;
  }
  // The qualifier is needed: inside the class the plain name finds the member without parameters.
  scene::StartCamera(playlist[static_cast<size_t>(current)], cursor, &projection);
}

void TNode_SaverController::Update(float dt) {
  TNode::Update(dt);
  if (!TScene::Instance().IsPlaying()) return;
  if (current == -1) {
    BuildPlaylist();
    StartCamera();
  }
  if (current < 0 || playlist.empty()) return;  // no camera in the scene
  // A step of 0.1 s takes fade from 1 to 0.95.
  fade = std::max(0.0f, fade - dt * kFadeRate);
  if (!RunCamera(playlist[static_cast<size_t>(current)], cursor, dt, projection)) return;
  FinishCamera(playlist[static_cast<size_t>(current)]);
  // With three entries, current reaching 3 triggers the rebuild, which sets it back to 0.
  if (++current >= static_cast<int>(playlist.size())) BuildPlaylist();
  StartCamera();
  // The new lens is applied at once, because RunCamera sees the new entry only in the next Update.
  render::TViewCamera::Instance().Apply(projection);
}

void TNode_SaverController::Render() {
  if (!TScene::Instance().IsPlaying() || !(fade > 0)) return;
  // The last moments of a cross-fade round to no opacity at all.
  if (ScreenLayerInvisible(fade)) return;
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  render::TVertexBufferPool& pool = render::TVertexBufferPool::Instance();
  d.SetRenderState(gfx::RS::ZEnable, 0);
  d.SetRenderState(gfx::RS::AlphaBlendEnable, 1);
  d.SetRenderState(gfx::RS::AlphaTestEnable, 0);
  d.SetRenderState(gfx::RS::SrcBlend, gfx::Blend::SrcAlpha);
  d.SetRenderState(gfx::RS::DestBlend, gfx::Blend::InvSrcAlpha);
  pool.BindVertexBuffer(0, quad);
  // A fade of 0.5 becomes 127, placed in the top byte over white so the picture keeps its own
  // colours.
  const auto alpha = static_cast<uint32_t>(std::clamp(fade, 0.0f, 1.0f) * 255);
  pool.FillScreenQuad(quad, 0, 0, 1, 1, (alpha << 24) | 0x00FFFFFFu, 0, 0, 1, 1, kQuadDepth);
  render::TTextureLibrary::Instance().SetTexture(0, fadePicture);
  d.DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
  d.SetRenderState(gfx::RS::ZEnable, 1);
  d.SetRenderState(gfx::RS::AlphaBlendEnable, 0);
}

}  // namespace kelvo::scene
