#pragma once
// TAnimation: what a model needs from an animation controller while it draws: per bone the
// model's bind matrix and its inverse (copied in by TEMDModel::BindAnimation) and the
// current skinning matrix (filled by Evaluate), the technique adjustment of the current
// clip and per-vertex positions for vertex-animated objects. TAnimGraph is the one
// controller.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/matrix.h"
#include "platform/math/vector.h"

namespace kelvo::model {

struct TAnimBone {
  char name[128] = "";
  int32_t parent = -1;
  math::Matrix bind;
  math::Matrix inverse_bind;
  math::Matrix sampled;     // the clip's matrix at the last Evaluate
  math::Matrix current;     // the skinning matrix: inverse_bind × sampled, blended
  math::Matrix blend_from;  // the current matrix when the last transition began
};

class TAnimation {
 public:
  virtual ~TAnimation() = default;

  virtual void Clear() = 0;
  virtual void Update(float dt) = 0;
  virtual void Evaluate() = 0;
  // A skeletal clip appends "_Anim"; others leave the name.
  virtual void AdjustTechnique(std::string& technique) = 0;
  // The current clip's position of the vertex at the controller's time; (0, 0, 0) when
  // there is none.
  virtual math::Vec3 SampleVertex(int object, int vertex) = 0;
  // The current clip's object of that name (letter case ignored), or -1.
  virtual int FindObject(const char* name) = 0;

  int32_t bone_count() const { return static_cast<int32_t>(bones.size()); }
  std::vector<TAnimBone> bones;
};

}  // namespace kelvo::model
