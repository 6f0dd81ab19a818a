#pragma once
// `kelvo-mesh import MODEL.glb|MODEL.gltf --out DIR [--name NAME] [--scale S] [--fps F]
// [--clip-path PATH]`.

namespace kelvo::meshio {

// argv[1] is "import". 0 when the files were written, 2 for bad arguments or input the
// import refuses (nothing is written then), 1 when the files cannot be written.
int ImportCommand(int argc, char** argv);

}  // namespace kelvo::meshio
