#pragma once
// A controller for model tests: bone matrices and vertex positions given by the test, a
// technique suffix, objects found by name; it records what the model asked.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/animation.h"

namespace kelvo::model::testing {

class TestController : public TAnimation {
 public:
  explicit TestController(int bone_count = 0) { bones.resize(static_cast<size_t>(bone_count)); }

  void Clear() override {}
  void Update(float) override {}
  void Evaluate() override {
    ++evaluations;
    for (size_t i = 0; i < bones.size() && i < currents.size(); ++i) bones[i].current = currents[i];
  }
  void AdjustTechnique(std::string& technique) override { technique += suffix; }
  math::Vec3 SampleVertex(int object, int vertex) override {
    sampled_objects.push_back(object);
    return sample ? sample(object, vertex) : math::Vec3{};
  }
  int FindObject(const char* name) override {
    for (const auto& [known, index] : objects) {
      if (known == name) return index;
    }
    return -1;
  }

  std::string suffix;                  // "_Anim" for a skeletal clip
  std::vector<math::Matrix> currents;  // what Evaluate puts into the bones
  std::vector<std::pair<std::string, int>> objects;
  std::function<math::Vec3(int, int)> sample;
  int evaluations = 0;
  std::vector<int> sampled_objects;
};

}  // namespace kelvo::model::testing
