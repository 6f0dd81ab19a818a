#pragma once
// `kelvo-mesh info`: what a mesh, clip or animation graph file holds, read with the
// engine's own loaders so the listing shows what the saver would see.

#include <ostream>
#include <string>

namespace kelvo::meshio {

// Describes the file at path, chosen by its extension (.EMD, .ESA, .EFA, .eap, any letter
// case). False, with a one-line reason in *error, for an unknown extension or a file the
// loader refuses.
bool DescribeFile(const std::string& path, std::ostream& out, std::string* error);

}  // namespace kelvo::meshio
