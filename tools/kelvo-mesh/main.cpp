// kelvo-mesh: tools for mesh and clip files. `kelvo-mesh info FILE` lists what FILE holds.
#include <cstring>
#include <iostream>
#include <string>

#include "mesh_info.h"

namespace {

int Usage() {
  std::cerr << "usage: kelvo-mesh info FILE   (FILE: .EMD, .ESA, .EFA or .eap)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "info") != 0) return Usage();
  std::string error;
  if (!kelvo::meshio::DescribeFile(argv[2], std::cout, &error)) {
    std::cerr << "kelvo-mesh: " << argv[2] << ": " << error << "\n";
    return 1;
  }
  return 0;
}
