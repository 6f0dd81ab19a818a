/*
 * Poses three other nodes as clock hands from the local time. The hands are looked up by name
 * after loading, and Update computes whole-degree angles each frame and writes position and
 * rotation straight into those nodes, so values set on them elsewhere are overwritten.
 */
#include "nodes/clock3d.h"

#include "platform/math/matrix.h"
#include "platform/sys/clock.h"
#include "scene/scene.h"

namespace kelvo::scene {

void TNode_Clock3D::Init() {
  orderKey = -14;
  position = {0, 0, 0};
  scale = {0, 0, 0};
  HA_Object[0] = MA_Object[0] = SA_Object[0] = '\0';
  fHA_offset = fMA_offset = fSA_offset = 0;
  hands[0] = hands[1] = hands[2] = nullptr;
  changeCounter = 2;
}

void TNode_Clock3D::OnPropertiesLoaded() {
  const TScene& scene = TScene::Instance();
  hands[0] = scene.FindNodeByName(HA_Object);
  hands[1] = scene.FindNodeByName(MA_Object);
  hands[2] = scene.FindNodeByName(SA_Object);
}

}  // namespace kelvo::scene

namespace kelvo::scene {

// At 10:15:30 the first angle is 930 / -10 = -93 and the second is 36930 / -120 = -307, cut from
// -307.75. Hours past 12 just go beyond a full turn: 13:00 gives -390, the same pose as -30.
void TNode_Clock3D::HandAngles(int hour, int minute, int second, int angles[3]) {
  // Integer division truncates toward zero, as the angles always did.
  angles[0] = (60 * minute + second) / -10;
  angles[1] = (3600 * hour + 60 * minute + second) / -120;
  angles[2] = -5 * second;
}

void TNode_Clock3D::Update(float /*dt*/) {
  const TScene& scene = TScene::Instance();
  const char* names[3] = {HA_Object, MA_Object, SA_Object};
  for (int i = 0; i < 3; ++i) {
    // A hand not found at load is searched for again each frame; once found, its pointer is kept.
    if (hands[i] == nullptr) hands[i] = scene.FindNodeByName(names[i]);
  }
  const sys::TLocalTime now = sys::TClock::Instance().LocalTime();
  int angles[3];
  HandAngles(now.hour, now.minute, now.second, angles);
  SetHand(hands[0], angles[0], fHA_offset);
  SetHand(hands[1], angles[1], fMA_offset);
  SetHand(hands[2], angles[2], fSA_offset);
}

void TNode_Clock3D::SetHand(TNode* hand, int angle, float offset) {
  if (hand == nullptr) return;
  // The offset must come first so that it is turned with the hand: with offset 2, angle -180 and
  // an unrotated clock, the hand sits 2 below the clock's position.
  const math::Matrix m = math::MatrixTranslation(0, offset, 0) *
                         math::MatrixRotationX(static_cast<float>(angle) * 0.017453292f) *
                         rotation;
  hand->position = {position.x + m.m[3][0], position.y + m.m[3][1], position.z + m.m[3][2]};
  hand->rotation = m;
  // The translation already went into position, so the rotation must not carry it too.
  hand->rotation.m[3][0] = hand->rotation.m[3][1] = hand->rotation.m[3][2] = 0;
  hand->changeCounter = 1;
}

}  // namespace kelvo::scene
