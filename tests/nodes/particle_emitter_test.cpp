// Particle emitters without a device: the order of the random draws, the spawn batches of
// long frames, the pool's limit, inactive emitters, gravity, the fade and the sprite
// vertices, the model emitters' warm-up and fade, and a spawn interval that is not above 0.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "media/log.h"
#include "node_data_fixture.h"
#include "nodes/particale_box_emmiter.h"
#include "nodes/particale_emmiter.h"
#include "nodes/particale_model_box_emmiter.h"
#include "nodes/particale_model_emmiter.h"
#include "nodes/particale_sprite_reach.h"
#include "nodes/sprite_quad.h"
#include "scene/commands.h"

namespace kelvo::scene {
namespace {

using testing::NodeText;
using testing::Value;

constexpr float kDeg = 0.017453292f;

class ParticleEmitterTest : public testing::NodeDataTest {
 protected:
  // Particles that stand still for a long time, one batch of `perSpawn` every `interval`.
  static std::string Still(const std::string& perSpawn, const std::string& interval) {
    return Value("MinSpeed", "0") + Value("MaxSpeed", "0") + Value("MinTimeLife", "100") +
           Value("MaxTimeLife", "100") + Value("NumPerSpawn", perSpawn) +
           Value("TimeToSpawn", interval);
  }
  static std::map<float, int> AgeCounts(const TParticlePool& pool) {
    std::map<float, int> ages;
    for (const TParticle& p : pool.particles) {
      if (p.alive) ++ages[std::round(p.age * 1000) / 1000];
    }
    return ages;
  }
};

float R(TRandomSource& source) {
  return static_cast<float>(source.Next()) / 32767.0f;
}

// The draws in the documented order, replayed from the same seed: speed, life, azimuth,
// cone, then (box) x, y, z, then (sprite) the spin.
TEST_F(ParticleEmitterTest, OneSpawnDrawsItsRandomNumbersInOrder) {
  Load(NodeText("box", "ParticaleBoxEmmiter",
                Value("x", "10") + Value("y", "20") + Value("z", "30") + Value("sx", "2") +
                    Value("sy", "4") + Value("sz", "6") + Value("NumPerSpawn", "1") +
                    Value("MinSpeed", "1") + Value("MaxSpeed", "5") + Value("MinTimeLife", "2") +
                    Value("MaxTimeLife", "4") + Value("SpawnMinConus", "10") +
                    Value("SpawnMaxConus", "50") + Value("MinRotSpeed", "-1") +
                    Value("MaxRotSpeed", "3")));
  auto* box = Find<TNode_ParticaleBoxEmmiter>("box");
  ASSERT_NE(box, nullptr);
  Scene().StartScene();
  SetRandomSeed(77);
  box->Update(1e-3f);
  ASSERT_EQ(box->pool.LiveCount(), 1);
  const TParticle& p = box->pool.particles[0];

  TRandomSource replay(77);
  const float speed = 1 + R(replay) * 4;
  const float life = 2 + R(replay) * 2;
  const float azimuth = R(replay) * 360 * kDeg;
  const float elevation = (89.99f - ((10 - 0.02f) + R(replay) * 40)) * kDeg;
  const float dx = std::cos(elevation) * std::cos(azimuth);
  const float dy = std::sin(elevation);
  const float dz = std::cos(elevation) * std::sin(azimuth);
  const float x = 10 + R(replay) * 2 - 1;
  const float y = 20 + R(replay) * 4 - 2;
  const float z = 30 + R(replay) * 6 - 3;
  const float spin = -1 + R(replay) * 4;
  EXPECT_NEAR(p.speed, speed, 1e-5);
  EXPECT_NEAR(p.life, life, 1e-5);
  EXPECT_NEAR(p.direction.x, dx, 1e-5);
  EXPECT_NEAR(p.direction.y, dy, 1e-5);
  EXPECT_NEAR(p.direction.z, dz, 1e-5);
  // Spawned, then moved by the frame.
  EXPECT_NEAR(p.position.x, x + 1e-3f * speed * dx, 1e-4);
  EXPECT_NEAR(p.position.y, y + 1e-3f * speed * dy, 1e-4);
  EXPECT_NEAR(p.position.z, z + 1e-3f * speed * dz, 1e-4);
  EXPECT_NEAR(p.spin, spin, 1e-5);
  EXPECT_FLOAT_EQ(p.initSize, 0.55f);
  EXPECT_FLOAT_EQ(p.finalSize, 0.75f);
  EXPECT_EQ(Random(), replay.Next()) << "no further draws";
}

// Cones of one angle: 0 leaves along the emitter's own y axis (here turned onto -x), 90
// just above the horizontal (the 0.02 degrees); 0..180 goes every way.
TEST_F(ParticleEmitterTest, TheConeIsTurnedByTheEmitter) {
  const std::string turn =
      Value("m11", "0") + Value("m12", "1") + Value("m21", "-1") + Value("m22", "0");
  Load(NodeText("up", "ParticaleEmmiter",
                turn + Value("SpawnMinConus", "0") + Value("SpawnMaxConus", "0")) +
       NodeText("flat", "ParticaleEmmiter",
                Value("SpawnMinConus", "90") + Value("SpawnMaxConus", "90")) +
       NodeText("all", "ParticaleEmmiter", Value("NumPerSpawn", "400")));
  Scene().StartScene();
  Scene().Update(1e-4f);
  for (const TParticle& p : Find<TNode_ParticaleEmmiter>("up")->pool.particles) {
    if (!p.alive) continue;
    EXPECT_NEAR(p.direction.x, -1, 1e-6);
    EXPECT_NEAR(p.direction.y, 0, 1e-3);
  }
  for (const TParticle& p : Find<TNode_ParticaleEmmiter>("flat")->pool.particles) {
    if (!p.alive) continue;
    EXPECT_NEAR(p.direction.y, std::sin(0.01f * kDeg), 1e-6);
  }
  float lowest = 1, highest = -1;
  for (const TParticle& p : Find<TNode_ParticaleEmmiter>("all")->pool.particles) {
    EXPECT_TRUE(p.alive);
    EXPECT_NEAR(p.direction.x * p.direction.x + p.direction.y * p.direction.y +
                    p.direction.z * p.direction.z,
                1, 1e-5);
    lowest = std::min(lowest, p.direction.y);
    highest = std::max(highest, p.direction.y);
  }
  EXPECT_LT(lowest, -0.9f);
  EXPECT_GT(highest, 0.9f);
}

// dt 2 against an interval of 0.75 from a timer at 0: three batches, the first two move the
// whole 2 seconds, the third 1.25; the timer ends at 0.25. Unit speed makes the distance
// travelled equal to the age.
TEST_F(ParticleEmitterTest, ALongFrameRunsEveryBatchThatFellDue) {
  Load(NodeText("dot", "ParticaleEmmiter",
                Value("MinSpeed", "1") + Value("MaxSpeed", "1") + Value("MinTimeLife", "5") +
                    Value("MaxTimeLife", "5")));
  auto* dot = Find<TNode_ParticaleEmmiter>("dot");
  Scene().StartScene();
  dot->Update(2.0f);
  EXPECT_NEAR(dot->pool.spawnTimer, 0.25f, 1e-6);
  EXPECT_NEAR(dot->pool.time, 2.0f, 1e-6);
  const std::map<float, int> expected = {{1.25f, 5}, {2.0f, 10}};
  EXPECT_EQ(AgeCounts(dot->pool), expected);
  for (const TParticle& p : dot->pool.particles) {
    if (!p.alive) continue;
    EXPECT_NEAR(std::sqrt(math::LengthSq(p.position)), p.age, 1e-5);
  }
}

TEST_F(ParticleEmitterTest, BatchesFillThePoolAndNoFurther) {
  Load(NodeText("none", "ParticaleEmmiter", Still("0", "0.75")) +
       NodeText("many", "ParticaleEmmiter", Still("150", "0.1")));
  Scene().StartScene();
  Scene().Update(1.0f);
  auto* none = Find<TNode_ParticaleEmmiter>("none");
  EXPECT_EQ(none->pool.LiveCount(), 0);
  EXPECT_NEAR(none->pool.spawnTimer, 0.5f, 1e-6);  // -1 + 0.75 + 0.75

  // Ten batches of 150: the first two fill 300 slots, the third only 100.
  auto* many = Find<TNode_ParticaleEmmiter>("many");
  EXPECT_EQ(many->pool.LiveCount(), kParticlePoolSize);
  const std::map<float, int> ages = AgeCounts(many->pool);
  ASSERT_EQ(ages.size(), 2u);
  EXPECT_EQ(ages.begin()->second, 100);  // the third batch, 0.1 s younger
  EXPECT_EQ(ages.rbegin()->second, 300);
  Scene().Update(1.0f);
  EXPECT_EQ(many->pool.LiveCount(), kParticlePoolSize);
}

// Once deactivated in play no particle appears and the timer stays at 0; those in flight
// keep moving until their life ends.
TEST_F(ParticleEmitterTest, ADeactivatedEmitterLetsItsParticlesRunOut) {
  Load(NodeText("dot", "ParticaleEmmiter",
                Value("MinTimeLife", "1") + Value("MaxTimeLife", "1") + Value("NumPerSpawn", "3")));
  auto* dot = Find<TNode_ParticaleEmmiter>("dot");
  Scene().StartScene();
  Scene().Update(0.1f);
  ASSERT_EQ(dot->pool.LiveCount(), 3);
  EXPECT_NEAR(dot->pool.spawnTimer, 0.65f, 1e-6);
  const math::Vec3 before = dot->pool.particles[0].position;
  Send("dot", "Deactivate", 0, {});
  // The next batch falls due in the third frame and is dropped.
  for (int frame = 0; frame < 3; ++frame) Scene().Update(0.25f);
  EXPECT_EQ(dot->pool.spawnTimer, 0.0f);
  EXPECT_EQ(dot->pool.LiveCount(), 3);
  EXPECT_GT(math::LengthSq(dot->pool.particles[0].position - before), 0.5f);
  Scene().Update(0.25f);
  EXPECT_EQ(dot->pool.LiveCount(), 0);
  EXPECT_EQ(dot->pool.spawnTimer, 0.0f);
}

// Gravity bends the direction's y part before each step: up at speed 1, gravity 2, two
// steps of 0.5 give direction y 1 -> 0 -> -1 and height 0 -> -0.5; a step past the life
// frees the slot.
TEST_F(ParticleEmitterTest, GravityBendsTheFlightAndAgeEndsIt) {
  TParticlePool pool;
  TNode node;
  node.SetActive(true);
  ASSERT_TRUE(pool.Spawn(node, {}, {0, 0, 0}, {0, 1, 0}, 1, 0.5f, 1, 1.2f));
  pool.Move(0.5f, 2);
  pool.Move(0.5f, 2);
  EXPECT_NEAR(pool.particles[0].position.y, -0.5f, 1e-6);
  EXPECT_NEAR(pool.particles[0].direction.y, -1, 1e-6);
  EXPECT_TRUE(pool.particles[0].alive);
  pool.Move(0.25f, 2);
  EXPECT_FALSE(pool.particles[0].alive);
  // The freed slot is the first one taken again.
  ASSERT_TRUE(pool.Spawn(node, {}, {0, 0, 0}, {0, 1, 0}, 1, 0.5f, 1, 1.2f));
  EXPECT_TRUE(pool.particles[0].alive);
}

TEST_F(ParticleEmitterTest, FadeFollowsTheBlendFraction) {
  struct Case {
    float whenBlend, age, h;
  };
  // Life 2: with 1 in over the first second and out over the second, with 0.5 in over the
  // first half second, full, and out over the last half second; with 0 always full.
  const Case cases[] = {
      {1, 0.5f, 127.5f}, {1, 1, 255},   {1, 1.5f, 127.5f}, {1, 1.9f, 25.5f},
      {0.5f, 0.25f, 127.5f}, {0.5f, 0.5f, 255}, {0.5f, 1.2f, 255}, {0.5f, 1.75f, 127.5f},
      {0, 0.01f, 255},   {0, 1.99f, 255},
  };
  for (const Case& c : cases) {
    TParticle p;
    p.alive = true;
    p.life = 2;
    p.age = c.age;
    EXPECT_NEAR(ParticleFade(p, c.whenBlend), c.h, 1e-3) << c.whenBlend << " at " << c.age;
  }
  // The model emitters fade by halves of the life, whatever the sprite fraction.
  TParticle p;
  p.life = 2;
  p.age = 0.5f;
  EXPECT_NEAR(ModelParticleFade(p), 127.5f, 1e-3);
  p.age = 1.5f;
  EXPECT_NEAR(ModelParticleFade(p), 127.5f, 1e-3);
  p.life = 0;
  EXPECT_EQ(ModelParticleFade(p), 0);
}

// Six corners per particle with the centre, colour, spin and half size; a particle at view
// depth 0 is left out. Half-way into the fade-in h = 127.5, times the power 0.5 = 63.75.
TEST_F(ParticleEmitterTest, SpriteVerticesCarryCornerCentreColourSpinAndSize) {
  Load(NodeText("add", "ParticaleEmmiter",
                Value("Color_R", "1") + Value("Color_G", "0.5") + Value("Color_B", "0.2") +
                    Value("Power", "0.5") + Value("InitSize", "1") + Value("FinalSize", "3")) +
       NodeText("alpha", "ParticaleEmmiter",
                Value("Color_R", "1") + Value("Color_G", "0.5") + Value("Color_B", "0.2") +
                    Value("Power", "0.5") + Value("UseAlpha", "1")));
  const math::Matrix view =
      math::MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0});  // depth = z + 10
  struct Want {
    const char* name;
    uint32_t colour;
  };
  for (const Want& want : {Want{"add", 0x3F3F1F0Cu}, Want{"alpha", 0x3FFF7F33u}}) {
    SCOPED_TRACE(want.name);
    auto* e = Find<TNode_ParticaleEmmiter>(want.name);
    e->pool.FreeAll();
    TParticle& at_eye = e->pool.particles[0];
    TParticle& drawn = e->pool.particles[1];
    at_eye = {{0, 0, -10}, 0, {0, 1, 0}, true, 0.5f, 2, 0, 1, 3, 0};
    drawn = {{1, 2, 3}, 0, {0, 1, 0}, true, 0.5f, 2, 0, 1, 3, 1.5f};
    TParticleVertex out[2 * kSpriteVerticesPerParticle] = {};
    ASSERT_EQ(e->WriteSprites(out, view), 1);
    const float corners[6][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, -1, 1, 1},
                                 {1, 1, 1, 0},   {1, -1, 1, 1}, {-1, 1, 0, 0}};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(out[i].corner.x, corners[i][0]);
      EXPECT_EQ(out[i].corner.y, corners[i][1]);
      EXPECT_EQ(out[i].corner.z, 0);
      EXPECT_EQ(out[i].u, corners[i][2]);
      EXPECT_EQ(out[i].v, corners[i][3]);
      EXPECT_EQ(out[i].centre.z, 3);
      EXPECT_EQ(out[i].colour, want.colour) << std::hex << out[i].colour;
      EXPECT_EQ(out[i].spin, 1.5f);
    }
  }
  // Size 1 -> 3 over the life: 1.5 a quarter of the way, drawn as half of it.
  auto* add = Find<TNode_ParticaleEmmiter>("add");
  TParticleVertex out[2 * kSpriteVerticesPerParticle] = {};
  add->WriteSprites(out, view);
  EXPECT_FLOAT_EQ(add->pool.particles[1].size, 1.5f);
  EXPECT_FLOAT_EQ(out[0].halfSize, 0.75f);
}

// Thin sprites: one faded to alpha 0 and one fogged past the fog's end are left out; the
// others keep their centre, colour and size and are drawn as the part of their square the
// texture reaches, corners and texture coordinates alike.
TEST_F(ParticleEmitterTest, ThinSpritesLeaveOutWhatAddsNothingAndDrawTheReachedSquare) {
  Load(NodeText("e", "ParticaleEmmiter",
                Value("Power", "1") + Value("UseAlpha", "1") + Value("UseFog", "1") +
                    Value("fog_begin", "20") + Value("fog_distance", "40")));
  auto* e = Find<TNode_ParticaleEmmiter>("e");
  const math::Matrix view = math::MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
  e->pool.FreeAll();
  // (position, speed, direction, alive, age, life, size, initSize, finalSize, spin)
  e->pool.particles[0] = {{0, 0, 0}, 0, {0, 1, 0}, true, 1.0f, 2, 0, 2, 2, 0};   // drawn
  e->pool.particles[1] = {{0, 0, 0}, 0, {0, 1, 0}, true, 0.0f, 2, 0, 2, 2, 0};   // alpha 0
  e->pool.particles[2] = {{0, 0, 35}, 0, {0, 1, 0}, true, 1.0f, 2, 0, 2, 2, 0};  // fogged away
  TSpriteReach reach;
  reach.width = reach.height = 64;
  reach.upTo.fill(0.5f);
  TNode_ParticaleEmmiter::TThinSprites thin{&reach, 100, 100};
  TParticleVertex out[3 * kSpriteVerticesPerParticle] = {};
  ASSERT_EQ(e->WriteSprites(out, view, &thin), 1);
  for (int i = 0; i < kSpriteVerticesPerParticle; ++i) {
    EXPECT_EQ(out[i].corner.x, 0.5f * kSpriteQuad[i].x);
    EXPECT_EQ(out[i].corner.y, 0.5f * kSpriteQuad[i].y);
    EXPECT_EQ(out[i].u, 0.25f + 0.5f * kSpriteQuad[i].u);
    EXPECT_EQ(out[i].v, 0.25f + 0.5f * kSpriteQuad[i].v);
    EXPECT_EQ(out[i].halfSize, 1.0f);
    EXPECT_EQ(out[i].colour >> 24, 255u);
  }
  // Without thin all three are drawn, whole.
  EXPECT_EQ(e->WriteSprites(out, view), 3);
  EXPECT_EQ(out[0].corner.x, -1.0f);
}

// The reach of a picture: clear everywhere, a centred square, a square touching the edge.
// Each level halves the picture; a texel is read half a texel and more beyond its centre.
TEST(SpriteReach, FollowsTheTexelsThatAreNotClearDownTheMipChain) {
  constexpr int kSide = 64;
  auto square = [&](int from, int to) {
    std::vector<uint8_t> bgra(kSide * kSide * 4, 0);
    for (int y = from; y < to; ++y)
      for (int x = from; x < to; ++x) bgra[(y * kSide + x) * 4 + 3] = 200;
    return MeasureSpriteReach(bgra.data(), kSide, kSide);
  };
  const TSpriteReach clear = square(0, 0);
  EXPECT_EQ(clear.upTo[0], 0.0f);
  EXPECT_EQ(clear.ForPixels(10, 10), 0.0f);
  // Texels 16 to 47: read from u = 15.5 / 64 to 48.5 / 64, half sizes 0.515625 out.
  const TSpriteReach middle = square(16, 48);
  EXPECT_FLOAT_EQ(middle.upTo[0], 0.515625f);
  EXPECT_FLOAT_EQ(middle.upTo[1], 0.53125f);  // texels 8 to 23 of 32
  EXPECT_FLOAT_EQ(middle.upTo[4], 0.75f);     // texels 1 to 2 of 4
  EXPECT_EQ(middle.upTo[5], 1.0f);            // 2 x 2: every texel
  EXPECT_EQ(middle.upTo[15], 1.0f);
  // 128 pixels across a 64-texel picture: magnified, level 0 and one for safety; 16
  // pixels: lod 2, levels up to 4.
  EXPECT_FLOAT_EQ(middle.ForPixels(128, 128), middle.upTo[1]);
  EXPECT_FLOAT_EQ(middle.ForPixels(16, 64), middle.upTo[4]);
  EXPECT_EQ(middle.ForPixels(0, 64), 1.0f);
  EXPECT_EQ(square(0, 8).upTo[0], 1.0f);
}

TEST_F(ParticleEmitterTest, TechniqueFollowsFogAndAlpha) {
  Load(NodeText("e", "ParticaleEmmiter", ""));
  auto* e = Find<TNode_ParticaleEmmiter>("e");
  const char* names[2][2] = {{"ParticaleBlend", "ParticaleAlpha"},
                             {"ParticaleBlendFogged", "ParticaleAlphaFogged"}};
  for (int fog = 0; fog < 2; ++fog) {
    for (int alpha = 0; alpha < 2; ++alpha) {
      e->bUseFog = fog != 0;
      e->bUseAlpha = alpha != 0;
      EXPECT_STREQ(e->Technique(), names[fog][alpha]);
    }
  }
}

// "appear" with a time that is no number counts it as 0: rate 1.
TEST_F(ParticleEmitterTest, AppearWithoutATimeRunsAtOneUnitPerSecond) {
  Load(NodeText("e", "ParticaleEmmiter", Value("Power", "0.5")));
  Scene().StartScene();
  Send("e", "appear", 1, {"soon"});
  Scene().Update(0.25f);
  EXPECT_NEAR(Find<TNode_ParticaleEmmiter>("e")->fPower, 0.75f, 1e-6);
}

// An active model box emitter starts with three seconds of particles in flight, spread
// over its box; the model emitters keep the same pool rules.
TEST_F(ParticleEmitterTest, ModelBoxEmitterStartsWarm) {
  SetRandomSeed(3);
  Load(NodeText("warm", "ParticaleModelBoxEmmiter",
                Value("x", "5") + Value("sx", "2") + Value("sy", "2") + Value("sz", "2") +
                    Value("MinSpeed", "0") + Value("MaxSpeed", "0") + Value("MinTimeLife", "2") +
                    Value("MaxTimeLife", "2")) +
       NodeText("point", "ParticaleModelEmmiter", ""));
  auto* warm = Find<TNode_ParticaleModelBoxEmmiter>("warm");
  auto* point = Find<TNode_ParticaleModelEmmiter>("point");
  warm->SetActive(true);
  point->SetActive(true);
  Scene().StartScene();
  EXPECT_FLOAT_EQ(warm->pool.time, 3.0f);
  EXPECT_EQ(point->pool.time, 0.0f);
  EXPECT_EQ(point->pool.LiveCount(), 0);
  // Four batches; from the second on each moves by the interval after spawning, so the
  // youngest has flown 0.75 + 0.75 s and the older ones 2.25 s and more, past their life.
  EXPECT_EQ(warm->pool.LiveCount(), 5);
  EXPECT_EQ(AgeCounts(warm->pool), (std::map<float, int>{{1.5f, 5}}));
  math::Vec3 low{9, 9, 9}, high{-9, -9, -9};
  for (const TParticle& p : warm->pool.particles) {
    if (!p.alive) continue;
    EXPECT_LE(p.age, p.life);
    low = {std::min(low.x, p.position.x), std::min(low.y, p.position.y),
           std::min(low.z, p.position.z)};
    high = {std::max(high.x, p.position.x), std::max(high.y, p.position.y),
            std::max(high.z, p.position.z)};
  }
  EXPECT_GE(low.x, 4.0f);
  EXPECT_LE(high.x, 6.0f);
  EXPECT_GE(low.y, -1.0f);
  EXPECT_LE(high.z, 1.0f);
  EXPECT_GT(high.x - low.x, 0.2f);
  // At the first start a node is not active yet when its start state is stored.
  Scene().Clear();
  Scene().Build();
  Load(NodeText("cold", "ParticaleModelBoxEmmiter", ""));
  Scene().StartScene();
  EXPECT_EQ(Find<TNode_ParticaleModelBoxEmmiter>("cold")->pool.LiveCount(), 0);
}

// A spawn interval of 0 or less would never end the batch loop: one batch per frame
// instead, and one log line however many frames.
TEST_F(ParticleEmitterTest, ASpawnIntervalNotAboveZeroSpawnsOncePerFrameAndLogsOnce) {
  const std::string path = ::testing::TempDir() + "particle_emitter_test.log";
  TLog& log = TLog::Instance();
  log.SetEnabled(true);
  ASSERT_TRUE(log.Open(path.c_str()));
  Load(NodeText("zero", "ParticaleEmmiter", Still("2", "0")) +
       NodeText("below", "ParticaleModelEmmiter", Still("3", "-1")) +
       NodeText("tiny", "ParticaleEmmiter", Still("1", "1e-12")));
  Scene().StartScene();
  for (int frame = 0; frame < 4; ++frame) Scene().Update(0.02f);
  log.Close();
  log.SetEnabled(false);
  EXPECT_EQ(Find<TNode_ParticaleEmmiter>("zero")->pool.LiveCount(), 8);
  EXPECT_EQ(Find<TNode_ParticaleModelEmmiter>("below")->pool.LiveCount(), 12);
  // Far more batches than the pool holds fell due: it is full, and the frames ended.
  EXPECT_EQ(Find<TNode_ParticaleEmmiter>("tiny")->pool.LiveCount(), kParticlePoolSize);

  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string text(8192, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  std::remove(path.c_str());
  for (const char* name : {"zero:", "below:", "tiny:"}) {
    const size_t first = text.find(name);
    EXPECT_NE(first, std::string::npos) << name << "\n" << text;
    EXPECT_EQ(text.find(name, first + 1), std::string::npos) << name << "\n" << text;
  }
}

}  // namespace
}  // namespace kelvo::scene
