// The editor's marker meshes: a sphere (the model node's placeholder), a camera, an arrow
// for directions and a speaker for sounds. Built from the procedural shapes, so the files
// are the same on every run.
#include <cmath>

#include "generator.h"
#include "kelvo-mesh/emd_writer.h"
#include "kelvo-mesh/procedural.h"

namespace kelvo::assets {

namespace {

using math::MatrixRotationX;
using math::MatrixRotationZ;
using math::MatrixTranslation;
using meshio::ProcMesh;

constexpr float kQuarterTurn = 1.5707963f;
constexpr const char* kFolder = "Data/Editor/Meshes/";

// A body with a lens looking along +z and two film reels on top.
ProcMesh Camera() {
  ProcMesh mesh = meshio::Box({0.6f, 0.7f, 1.0f});
  // The lens widens away from the body: y of the cylinder becomes +z.
  mesh.Append(meshio::Cylinder(0.18f, 0.26f, 0.35f, 20, true),
              MatrixRotationX(kQuarterTurn) * MatrixTranslation(0, 0, 0.5f));
  for (float z : {-0.25f, 0.25f}) {
    mesh.Append(meshio::Cylinder(0.28f, 0.28f, 0.12f, 24, true),
                MatrixRotationZ(kQuarterTurn) * MatrixTranslation(0.06f, 0.63f, z));
  }
  return mesh;
}

// One unit long along +z: a shaft and a cone head.
ProcMesh Arrow() {
  ProcMesh mesh;
  const math::Matrix along_z = MatrixRotationX(kQuarterTurn);
  mesh.Append(meshio::Cylinder(0.04f, 0.04f, 0.7f, 12, true), along_z);
  mesh.Append(meshio::Cylinder(0.12f, 0, 0.3f, 16, true), along_z * MatrixTranslation(0, 0, 0.7f));
  return mesh;
}

// A cabinet with a cone driver and its dust cap facing +z.
ProcMesh Speaker() {
  ProcMesh mesh = meshio::Box({1.0f, 1.2f, 0.6f});
  const math::Matrix facing_z = MatrixRotationX(kQuarterTurn);
  // The cone opens from the cap outward, a lathe solid closed at both ends.
  mesh.Append(meshio::Lathe({{0, 0}, {0.14f, 0}, {0.42f, 0.16f}, {0.42f, 0.2f}, {0, 0.2f}}, 32),
              facing_z * MatrixTranslation(0, 0.1f, 0.3f));
  mesh.Append(meshio::Sphere(0.12f, 16, 8), MatrixTranslation(0, 0.1f, 0.34f));
  return mesh;
}

struct EditorMesh {
  const char* file;
  ProcMesh (*make)();
  uint16_t version;
};

ProcMesh UnitSphere() {
  return meshio::Sphere(1.0f, 32, 16);
}

constexpr EditorMesh kMeshes[] = {
    {"Sphere.EMD", UnitSphere, 0x0306},
    {"camera.EMD", Camera, 0x0306},
    // The arrow keeps the oldest layout.
    {"arrow.EMD", Arrow, 0x0300},
    {"speaker.EMD", Speaker, 0x0306},
};

std::vector<std::string> Files() {
  std::vector<std::string> files;
  for (const EditorMesh& m : kMeshes) files.push_back(std::string(kFolder) + m.file);
  return files;
}

bool Run(AssetContext& context) {
  for (const EditorMesh& m : kMeshes) {
    const std::string name = m.file;
    const meshio::EmdMesh mesh = meshio::ToEmd(m.make(), name.substr(0, name.find('.')), m.version);
    if (!context.Write(std::string(kFolder) + m.file, meshio::WriteEmd(mesh))) return false;
  }
  return true;
}

}  // namespace

Generator EditorMeshesGenerator() {
  return {"editor-meshes", "the editor's marker meshes: sphere, camera, arrow and speaker", Files,
          Run};
}

}  // namespace kelvo::assets
