#pragma once
// Vertex declarations in GL terms: the attribute format of each element type, the
// attribute location each element reads from (Attrib), and the element table an FVF code
// stands for.

#include <cstdint>
#include <vector>

#include "platform/gfx/types.h"

namespace kelvo::gfx {

struct AttribFormat {
  int size = 0;       // components, or GL_BGRA for D3DCOLOR
  unsigned type = 0;  // GL component type
  bool normalized = false;
  uint32_t bytes = 0;  // size of the element in the vertex
};

// False for types the device cannot feed to GL.
bool GetAttribFormat(DeclType type, AttribFormat* out);

// Locations per element, in order: the fixed one of the (usage, index) pair for its first
// element, the next free of Attrib::Extra.. for repeats and usages without a fixed one.
// False when the extra locations run out or an element is malformed.
bool AssignLocations(const std::vector<VertexElement>& elements, std::vector<int>* out);

// The element table (without the end marker) of an FVF code. False for codes outside
// what the device understands.
bool ElementsFromFvf(uint32_t fvf, std::vector<VertexElement>* out);

// What a draw needs to know about a declaration: streams read and, per stream, how far
// into a vertex its elements reach.
struct DeclarationReach {
  uint32_t streams = 0;  // bit per stream
  uint32_t end[8] = {};
  bool pretransformed = false;
  bool diffuse = false;
};
DeclarationReach ReachOf(const std::vector<VertexElement>& elements);

}  // namespace kelvo::gfx
