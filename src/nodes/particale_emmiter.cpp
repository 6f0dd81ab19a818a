/*
 * Keeps a fixed pool of particles and draws them as sprites that face the eye. In a frame, Update
 * turns the node's properties into spawn ranges, lets the pool spawn, move and age its particles,
 * and then steps the power and colour fades while the scene plays. Render packs the live particles
 * into one vertex buffer and draws them in a single call per effect pass. The properties fPower
 * and color hold the values in use; the fades are working copies, filled before each step and
 * copied back after it. Init must come first, because it creates the buffer and loads the texture
 * that Render needs.
 */
#include "nodes/particale_emmiter.h"

#include <array>
#include <cmath>

#include "media/log.h"
#include "nodes/direction_light.h"
#include "nodes/sprite_quad.h"
#include "render/effect_library.h"
#include "render/render_device.h"
#include "render/shortcuts.h"
#include "render/vertex_buffer_pool.h"
#include "scene/scene.h"
#include "scene/scene_values.h"

namespace kelvo::scene {

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kRandomScale = 3.0518509447574615e-05f;  // 1 / 32767
// A spawn interval far below the frame time would otherwise run for seconds (or, once
// adding it no longer moves the timer, for ever).
constexpr int kMaxBatchesPerFrame = 4096;

// A Random() of 32767 gives 1, so the upper end of a range can be reached.
float Draw() {
  return static_cast<float>(Random()) * kRandomScale;
}

float ParamOrZero(const char* param) {
  return CommandNumber(param).value_or(0.0f);
}

// The rate is a size without a sign: 0.25 to 1 over 3 seconds gives 0.25. A time of zero or below,
// or one that is not a number, gives rate 1 and avoids the division.
void SetChannel(TFadeValue& fade, float current, float target, float time) {
  fade.current = current;
  fade.target = target;
  fade.rate = time > 0 ? std::fabs(target - current) / time : 1.0f;
}

}  // namespace

// ---- the shared pool -------------------------------------------------------------------------

void TParticlePool::WarnOnce(const TNode& node, const char* what, float value) {
  // One flag serves both warnings, so the first one logged silences the other for this pool.
  if (warned_) return;
  warned_ = true;
  TLog::Instance().Write("Particle emitter %s: %s (%g)", node.GetName(), what,
                         static_cast<double>(value));
}

void TParticlePool::Update(const TNode& node, const TSpawnRanges& ranges, float dt) {
  // A dt that is not a number would stick in the clock and the timer, and the timer would then
  // never compare below 0 again.
  if (!std::isfinite(dt)) return;
  time += dt;
  spawnTimer -= dt;
  float remaining = dt;
  const float interval = ranges.timeToSpawn;
  // The negated test also catches an interval that is not a number.
  if (!(interval > 0.0f) || !std::isfinite(interval)) {
    WarnOnce(node, "TimeToSpawn is not above 0, spawning one batch per frame", interval);
    if (spawnTimer < 0) {
      spawnTimer = 0;
      SpawnBatch(node, ranges);
    }
  } else {
    // Particles already in flight move by dt in total. With the timer at 0, interval 0.04 and dt
    // 0.1, three batches spawn, two moves of 0.04 run inside the loop, the last 0.02 is moved
    // after it, and the timer ends at 0.02.
    for (int batch = 0; spawnTimer < 0; ++batch) {
      if (batch == kMaxBatchesPerFrame) {
        WarnOnce(node, "TimeToSpawn is too small for the frame time, batches dropped", interval);
        // Drops the backlog but keeps the rhythm: a timer of -0.5 with interval 0.2 leaves -0.1
        // from fmod, so the next batch is due in 0.1.
        spawnTimer = std::fmod(spawnTimer, interval) + interval;
        // fmod of an infinite timer is not a number, which would stop spawning for good.
        if (!std::isfinite(spawnTimer)) spawnTimer = 0;
        break;
      }
      spawnTimer += interval;
      SpawnBatch(node, ranges);
      if (batch > 0) {
        Move(interval, ranges.gravity);
        remaining -= interval;
      }
    }
  }
  Move(remaining, ranges.gravity);
}

// The draws run in a fixed order: speed, life, azimuth, cone, then the box offset and spin in
// Spawn. Moving one changes what every later particle gets from the same random sequence.
void TParticlePool::SpawnBatch(const TNode& node, const TSpawnRanges& r) {
  for (int i = 0; i < r.numPerSpawn; ++i) {
    const float speed = r.minSpeed + Draw() * (r.maxSpeed - r.minSpeed);
    const float life = r.minLife + Draw() * (r.maxLife - r.minLife);
    const float azimuth = Draw() * 360.0f * kDegToRad;
    // The 0.02 and 89.99 keep a full 0..180 cone off the exact poles.
    const float cone = (r.minConus - 0.02f) + Draw() * (r.maxConus - r.minConus);
    // The cone angle is measured from the node's local +Y: near 0 shoots up, 90 goes sideways and
    // 180 goes down.
    const float elevation = (89.99f - cone) * kDegToRad;
    const math::Vec3 local{std::cos(elevation) * std::cos(azimuth), std::sin(elevation),
                           std::cos(elevation) * std::sin(azimuth)};
    const math::Vec3 direction = math::Vec3TransformNormal(local, node.rotation);
    if (!Spawn(node, r, node.position, direction, speed, r.initSize, r.finalSize, life)) return;
  }
}

bool TParticlePool::Spawn(const TNode& node, const TSpawnRanges& ranges, math::Vec3 position,
                          math::Vec3 direction, float speed, float initSize, float finalSize,
                          float life) {
  if (!node.IsActive() && TScene::Instance().IsPlaying()) {
    // Update has already added the interval, so setting 0 here ends its loop and lets no debt
    // build up. Once the node is active again, the next frame with time in it spawns at once.
    spawnTimer = 0;
    return false;
  }
  while (firstFree_ < kParticlePoolSize && particles[firstFree_].alive) ++firstFree_;
  // The index stays at the end while the pool is full; Move lowers it when a particle dies.
  if (firstFree_ == kParticlePoolSize) return false;
  // The slot taken becomes alive below, so stepping past it keeps the rule that no lower slot is
  // free.
  TParticle& p = particles[firstFree_++];
  // A size of 4 gives offsets from -2 to 2. The box stays along the world axes; the node's
  // rotation turns only the direction.
  if (ranges.box) {
    const math::Vec3 size = node.scale;
    position.x += Draw() * size.x - size.x / 2;
    position.y += Draw() * size.y - size.y / 2;
    position.z += Draw() * size.z - size.z / 2;
  }
  p.position = position;
  p.speed = speed;
  p.direction = direction;
  p.alive = true;
  p.age = 0;
  p.life = life;
  p.size = initSize;
  p.initSize = initSize;
  p.finalSize = finalSize;
  // Without spin no number is drawn, so the random sequence is not advanced.
  p.spin = ranges.spin ? ranges.minRot + Draw() * (ranges.maxRot - ranges.minRot) : 0.0f;
  return true;
}

void TParticlePool::Move(float step, float gravity) {
  for (int i = 0; i < kParticlePoolSize; ++i) {
    TParticle& p = particles[i];
    if (!p.alive) continue;
    // Gravity bends the direction, which is then multiplied by speed, so fast particles also fall
    // faster. With speed 2, gravity 1 and a step of 0.5, a level direction drops to y -0.5 and the
    // particle sinks 0.5. The direction does not stay at unit length.
    p.direction.y -= step * gravity;
    p.position += step * p.speed * p.direction;
    p.age += step;
    // Written so that an age that is not a number frees the slot too.
    if (!(p.age <= p.life)) {
      p.alive = false;
      if (i < firstFree_) firstFree_ = i;
    }
  }
}

void TParticlePool::FreeAll() {
  for (TParticle& p : particles) p.alive = false;
  // Without this, freed slots below the old index would be passed over by Spawn.
  firstFree_ = 0;
}

int TParticlePool::LiveCount() const {
  int count = 0;
  for (const TParticle& p : particles) count += p.alive ? 1 : 0;
  return count;
}

// With life 2 and whenBlend 0.5, m is 0.5: age 0.25 gives 127.5, ages 0.5 to 1.5 give 255, and age
// 1.75 gives 127.5 again. At whenBlend 0 a live particle meets neither branch, so nothing is
// divided by zero.
float ParticleFade(const TParticle& particle, float whenBlend) {
  const float m = particle.life * whenBlend * 0.5f;
  if (particle.age < m) return 255.0f * particle.age / m;
  if (particle.age > particle.life * (1.0f - whenBlend * 0.5f)) {
    return 255.0f * (particle.life - particle.age) / m;
  }
  return 255.0f;
}

// ---- the sprite emitter ----------------------------------------------------------------------

void TNode_ParticaleEmmiter::Init() {
  orderKey = 12;
  TScene::Instance().AddDrawEntry(this, &TNode::Render, 12);
  TScene::Instance().AddToGroup(this, "ParticaleEmmiter");
  CopyText(prt_tex.fileName, kTextureTextCapacity, "particle.jpg");
  CopyText(prt_tex.path, kTextureTextCapacity, "Data/Textures/");
  pool.time = 0;
  pool.spawnTimer = 0;
  power = {fPower, fPower, 1.0f, fPower};
  for (int i = 0; i < 3; ++i) colorFade[i] = {color[i], color[i], 1.0f, color[i]};
  render::TVertexBufferPool& buffers = render::TVertexBufferPool::Instance();
  // Room for the full pool, 400 * 6 = 2400 vertices. WriteSprites has no bounds check of its own
  // and relies on this size.
  buffers.CreateVertexBuffer(vertexBuffer, buffers.LayoutLit3,
                             kParticlePoolSize * kSpriteVerticesPerParticle);
  texture = render::TTextureLibrary::Instance().LoadTexture(prt_tex.fileName, prt_tex.path);
}

void TNode_ParticaleEmmiter::OnPropertiesLoaded() {
  // The properties may name another file than the default that Init loaded.
  texture = render::TTextureLibrary::Instance().LoadTexture(prt_tex.fileName, prt_tex.path);
}

void TNode_ParticaleEmmiter::SaveProperties(TSceneWriter& writer) {
  // The rotation is not among the property keys, yet it turns the spawn cone, so it is written
  // separately.
  WriteRotationKeys(writer, rotation);
}

void TNode_ParticaleEmmiter::LoadProperties(const tinyxml2::XMLElement* properties) {
  ReadRotationKeys(properties, &rotation);
}

TSpawnRanges TNode_ParticaleEmmiter::Ranges() const {
  // Built anew for each Update, so a changed property acts from the next batch on.
  TSpawnRanges r = CommonSpawnRanges(*this, SpawnsInBox());
  r.spin = true;
  r.minRot = fMinRotSpeed;
  r.maxRot = fMaxRotSpeed;
  return r;
}

void TNode_ParticaleEmmiter::Update(float dt) {
  TNode::Update(dt);
  pool.Update(*this, Ranges(), dt);
  if (!TScene::Instance().IsPlaying()) return;
  // Copying the property in first keeps a value set directly from being overwritten by an old fade
  // value.
  power.current = fPower;
  power.Step(dt);
  fPower = power.current;
  for (int i = 0; i < 3; ++i) {
    colorFade[i].current = color[i];
    colorFade[i].Step(dt);
    color[i] = colorFade[i].current;
  }
}

void TNode_ParticaleEmmiter::HandleCommand(const char* command, int count,
                                           const TCommandParams& params) {
  if (IsCommand(command, "appear") || IsCommand(command, "vanish")) {
    const float target = IsCommand(command, "appear") ? 1.0f : 0.0f;
    // A command with too few parameters is dropped here and does not reach the base class.
    if (count >= 1) SetChannel(power, fPower, target, ParamOrZero(params[0]));
    return;
  }
  if (IsCommand(command, "setPower")) {
    if (count >= 2) SetChannel(power, fPower, ParamOrZero(params[0]), ParamOrZero(params[1]));
    return;
  }
  if (IsCommand(command, "setColor")) {
    if (count < 4) return;
    const float seconds = ParamOrZero(params[3]);
    for (int i = 0; i < 3; ++i) {
      // Colours arrive as 0..255. Each channel gets its own rate, so with a positive time all
      // three are due together: from white, 128 over 2 seconds gives target 0.502 and rate 0.249.
      SetChannel(colorFade[i], color[i], ParamOrZero(params[i]) / 255.0f, seconds);
    }
    return;
  }
  TNode::HandleCommand(command, count, params);
}

void TNode_ParticaleEmmiter::StoreStartState() {
  pool.FreeAll();
  power.current = fPower;
  power.StoreStartState();
  for (int i = 0; i < 3; ++i) {
    colorFade[i].current = color[i];
    colorFade[i].StoreStartState();
    colorFade[i].rate = 1.0f;
  }
}

void TNode_ParticaleEmmiter::RestoreStartState() {
  pool.FreeAll();
  power.RestoreStartState();
  // Update copies the properties into the fades, so a restored value left only in the fade would
  // be lost on the next playing frame.
  fPower = power.current;
  for (int i = 0; i < 3; ++i) {
    colorFade[i].RestoreStartState();
    color[i] = colorFade[i].current;
  }
}

int TNode_ParticaleEmmiter::WriteSprites(TParticleVertex* out, const math::Matrix& view,
                                         const TThinSprites* thin) {
  // Fog takes all of a sprite at once: it faces the eye, so all of it lies at one depth.
  const bool fogged_away = bUseFog && fog_dist > fog_begin;
  int n = 0;
  for (TParticle& p : pool.particles) {
    if (!p.alive) continue;
    const math::Vec3 c = p.position;
    // The third column of the view matrix gives the distance along the view direction.
    const float depth = c.x * view.m[0][2] + c.y * view.m[1][2] + c.z * view.m[2][2] + view.m[3][2];
    if (depth == 0.0f) continue;
    p.size = p.initSize + (p.finalSize - p.initSize) * (p.life != 0 ? p.age / p.life : 0.0f);
    const float h = ParticleFade(p, fWhenBlend) * fPower;
    // With alpha the fade goes into the alpha byte alone; otherwise it darkens the colour as well.
    // At h 127.5, a channel of 1 is scaled to 255 or to 127.5.
    const float rgbScale = bUseAlpha ? 255.0f : h;
    const uint32_t colour = LowByte(h) << 24 | LowByte(rgbScale * color[0]) << 16 |
                            LowByte(rgbScale * color[1]) << 8 | LowByte(rgbScale * color[2]);
    const float half = p.size * 0.5f;
    float reach = 1.0f;
    if (thin != nullptr) {
      // Both blends weigh the sprite by its alpha: at 0 it leaves the picture as it was.
      if ((colour >> 24) == 0) continue;
      if (fogged_away && depth >= fog_dist) continue;
      if (thin->reach != nullptr && depth > 0) {
        // Size on screen in pixels: a sprite 1 unit wide at depth 10, with 960 pixels per unit,
        // covers 96.
        reach = thin->reach->ForPixels(2 * half * thin->pixelsPerUnitX / depth,
                                       2 * half * thin->pixelsPerUnitY / depth);
        if (!(reach > 0)) continue;
      }
    }
    // Indexed by sprites written, not by pool slot, so skipped particles leave no gaps in the
    // triangle list.
    TParticleVertex* v = out + n * kSpriteVerticesPerParticle;
    // Corner and texture coordinate shrink together, so each texel stays at its place on the
    // screen. At reach 0.5 a u of 1 becomes 0.75.
    for (const TSpriteCorner& corner : kSpriteQuad) {
      *v++ = {{corner.x * reach, corner.y * reach, 0}, c, colour,
              0.5f + (corner.u - 0.5f) * reach, 0.5f + (corner.v - 0.5f) * reach, p.spin, half};
    }
    ++n;
  }
  return n;
}

const char* TNode_ParticaleEmmiter::Technique() const {
  if (bUseFog) return bUseAlpha ? "ParticaleAlphaFogged" : "ParticaleBlendFogged";
  return bUseAlpha ? "ParticaleAlpha" : "ParticaleBlend";
}

void TNode_ParticaleEmmiter::Render() {
  render::TRenderDevice& d = render::TRenderDevice::Instance();
  render::TVertexBufferPool& buffers = render::TVertexBufferPool::Instance();
  // Cleared first, so a frame that returns early reports no sprites.
  drawnCount = 0;
  if (d.device() == nullptr || !buffers.IsCreated(vertexBuffer)) return;
  auto* vertices = static_cast<TParticleVertex*>(buffers.LockVertexBuffer(vertexBuffer));
  if (vertices == nullptr) return;
  TThinSprites thin;
  const bool thinning = render::ShortcutOn(render::TShortcut::kSmokeThin);
  if (thinning) {
    const gfx::Viewport port = d.GetViewport();
    const math::Matrix projection = d.GetProjection();
    thin.reach = &SpriteReachOf(texture);
    // Clip space is 2 wide, hence the half: a factor of 1 on a 1920 pixel viewport gives 960. The
    // absolute value allows for a mirrored projection.
    thin.pixelsPerUnitX = std::fabs(projection.m[0][0]) * static_cast<float>(port.width) * 0.5f;
    thin.pixelsPerUnitY = std::fabs(projection.m[1][1]) * static_cast<float>(port.height) * 0.5f;
  }
  drawnCount = WriteSprites(vertices, d.GetView(), thinning ? &thin : nullptr);
  // Unlocked before the count is tested, so an empty frame does not leave the buffer locked.
  buffers.UnlockVertexBuffer(vertexBuffer);
  if (drawnCount == 0) return;

  render::TEffectLibrary& fx = render::TEffectLibrary::Instance();
  const render::TEffectRef effect = fx.FindEffect("Particals");
  if (effect.index < 0) return;
  buffers.BindVertexBuffer(0, vertexBuffer);
  render::TTextureLibrary::Instance().SetTexture(0, texture);
  math::Matrix turn = d.GetInverseView();
  // Only the camera's orientation is wanted to turn the corners; its position would shift every
  // sprite.
  turn.m[3][0] = turn.m[3][1] = turn.m[3][2] = 0;
  fx.SetMatrix(effect, "matWorldViewProj", d.WorldViewProjection());
  fx.SetMatrix(effect, "mRot", turn);
  fx.SetMatrix(effect, "mView", d.GetView());
  fx.SetFloat(effect, "fTime", pool.time);
  fx.SetFloat(effect, "fog_dist", fog_dist);
  fx.SetFloat(effect, "fog_begin", fog_begin);
  const TSavedSpriteStates saved(d.device());
  fx.Begin(effect, Technique());
  while (fx.BeginPass(effect)) {
    d.DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, 2 * static_cast<uint32_t>(drawnCount));
    fx.EndPass(effect);
  }
  fx.End(effect);
}

}  // namespace kelvo::scene
