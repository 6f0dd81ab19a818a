// Vertex element types, attribute locations and FVF codes in GL terms.
#include "platform/gfx/device_vertex_format.h"

#include <epoxy/gl.h>

namespace kelvo::gfx {
namespace {

// Translates Direct3D vertex layouts into what GL needs. ElementsFromFvf expands a packed FVF code
// into the same element list a declaration uses, AssignLocations gives each element a shader
// input, and GetAttribFormat describes its data to GL. ReachOf condenses a list into the streams
// it reads and how far into a vertex it reads, which the draw calls use for their bounds checks.
// The functions keep no state between calls. The constant below marks an element without a
// reserved location and is negative so that it cannot match a real one.
constexpr int kNoFixedLocation = -1;

// Usages with a reserved input get it only within the listed index range: Color 1 maps to Color0 +
// 1, while Color 2 has none. Position and PositionT share one location, and AssignLocations
// settles the clash if both occur.
int FixedLocation(DeclUsage usage, int index) {
  switch (usage) {
    case DeclUsage::Position:
    case DeclUsage::PositionT:
      return index == 0 ? Attrib::Position : kNoFixedLocation;
    case DeclUsage::Normal:
      return index == 0 ? Attrib::Normal : kNoFixedLocation;
    case DeclUsage::Color:
      return index < 2 ? Attrib::Color0 + index : kNoFixedLocation;
    case DeclUsage::TexCoord:
      return index < 8 ? Attrib::TexCoord0 + index : kNoFixedLocation;
    case DeclUsage::BlendWeight:
      return index == 0 ? Attrib::BlendWeight : kNoFixedLocation;
    case DeclUsage::BlendIndices:
      return index == 0 ? Attrib::BlendIndices : kNoFixedLocation;
    default:
      return kNoFixedLocation;
  }
}

// An FVF code describes one interleaved vertex, so each element is placed in stream 0.
VertexElement Element(uint16_t offset, DeclType type, DeclUsage usage, uint8_t index = 0) {
  return {0, offset, static_cast<uint8_t>(type), 0, static_cast<uint8_t>(usage), index};
}

// Appends the position and blend elements of an FVF code; false for unknown positions.
bool PositionElements(uint32_t fvf, std::vector<VertexElement>* out, uint16_t* offset) {
  const uint32_t position = fvf & FVF::PositionMask;
  if (position == FVF::XYZRHW) {
    out->push_back(Element(0, DeclType::Float4, DeclUsage::PositionT));
    *offset = 16;
    return true;
  }
  // XYZRHW lies between these bounds but has already returned above. The valid position codes are
  // even, so an odd one is refused.
  if (position < FVF::XYZ || position > FVF::XYZB5 || (position & 1)) return false;
  out->push_back(Element(0, DeclType::Float3, DeclUsage::Position));
  *offset = 12;
  // The blend codes follow XYZRHW in steps of two, so half the distance is the number of betas:
  // XYZB3 gives 3.
  const int betas = position == FVF::XYZ ? 0 : static_cast<int>(position - FVF::XYZRHW) / 2;
  const bool ubyte4 = (fvf & FVF::LastBetaUByte4) != 0;
  const bool color = (fvf & FVF::LastBetaD3DColor) != 0;
  if (ubyte4 && color) return false;
  const bool indices = ubyte4 || color;
  // The flags turn the last beta into packed indices, so there has to be a beta to turn.
  if (indices && betas == 0) return false;
  // XYZB4 with LastBetaUByte4 has 4 betas, of which 3 are weights: Float3 at offset 12, then the
  // indices at 24, and the next element starts at 28.
  const int weights = betas - (indices ? 1 : 0);
  // XYZB5 without an index flag would need five weights, and no float type holds more than four.
  if (weights > 4) return false;
  if (weights > 0) {
    // Relies on Float1 to Float4 being consecutive enum values, as does GetAttribFormat.
    const auto type = static_cast<DeclType>(static_cast<int>(DeclType::Float1) + weights - 1);
    out->push_back(Element(*offset, type, DeclUsage::BlendWeight));
    *offset = static_cast<uint16_t>(*offset + 4 * weights);
  }
  if (indices) {
    out->push_back(
        Element(*offset, ubyte4 ? DeclType::UByte4 : DeclType::D3DColor, DeclUsage::BlendIndices));
    *offset = static_cast<uint16_t>(*offset + 4);
  }
  return true;
}

}  // namespace

// Fills in component count, GL type, whether integers are normalised, and size in bytes. When it
// returns false, out is untouched and must not be used.
bool GetAttribFormat(DeclType type, AttribFormat* out) {
  switch (type) {
    case DeclType::Float1:
    case DeclType::Float2:
    case DeclType::Float3:
    case DeclType::Float4: {
      const int n = static_cast<int>(type) - static_cast<int>(DeclType::Float1) + 1;
      *out = {n, GL_FLOAT, false, static_cast<uint32_t>(4 * n)};
      return true;
    }
    case DeclType::D3DColor:  // bytes B, G, R, A: GL_BGRA hands the shader r, g, b, a
      *out = {GL_BGRA, GL_UNSIGNED_BYTE, true, 4};
      return true;
    case DeclType::UByte4:
      *out = {4, GL_UNSIGNED_BYTE, false, 4};
      return true;
    case DeclType::UByte4N:
      *out = {4, GL_UNSIGNED_BYTE, true, 4};
      return true;
    // The N variant differs only in being normalised, so the shader sees -1 to 1 instead of the
    // plain integer value.
    case DeclType::Short2:
    case DeclType::Short2N:
      *out = {2, GL_SHORT, type == DeclType::Short2N, 4};
      return true;
    case DeclType::Short4:
    case DeclType::Short4N:
      *out = {4, GL_SHORT, type == DeclType::Short4N, 8};
      return true;
    case DeclType::UShort2N:
      *out = {2, GL_UNSIGNED_SHORT, true, 4};
      return true;
    case DeclType::UShort4N:
      *out = {4, GL_UNSIGNED_SHORT, true, 8};
      return true;
    case DeclType::Float16x2:
      *out = {2, GL_HALF_FLOAT, false, 4};
      return true;
    case DeclType::Float16x4:
      *out = {4, GL_HALF_FLOAT, false, 8};
      return true;
    default:  // UDec3, Dec3N (three components with a constant w) and Unused
      return false;
  }
}

// The result runs parallel to elements, one location for each in the same order. On failure it
// holds only the part assigned so far.
bool AssignLocations(const std::vector<VertexElement>& elements, std::vector<int>* out) {
  out->clear();
  bool taken[Attrib::Count] = {};
  int next_extra = Attrib::Extra;
  for (const VertexElement& e : elements) {
    // The usage is a raw byte from the caller, so it is checked before the cast to the enum.
    if (e.usage > static_cast<uint8_t>(DeclUsage::Sample)) return false;
    int location = FixedLocation(static_cast<DeclUsage>(e.usage), e.usage_index);
    // The first element to claim a reserved location keeps it. A later duplicate, or a usage with
    // none reserved, takes the next free one from Attrib::Extra upwards.
    if (location == kNoFixedLocation || taken[location]) {
      while (next_extra < Attrib::Count && taken[next_extra]) ++next_extra;
      if (next_extra >= Attrib::Count) return false;
      location = next_extra;
    }
    taken[location] = true;
    out->push_back(location);
  }
  return true;
}

// The order of the steps is the memory layout, as offset grows with each element added. XYZ with a
// normal and one texture set puts them at 0, 12 and 24, for 32 bytes in all. On failure out may
// hold a partial list.
bool ElementsFromFvf(uint32_t fvf, std::vector<VertexElement>* out) {
  out->clear();
  constexpr uint32_t kKnown = FVF::PositionMask | FVF::Normal | FVF::PSize | FVF::Diffuse |
                              FVF::Specular | FVF::TexCountMask | FVF::LastBetaUByte4 |
                              FVF::LastBetaD3DColor;
  if (fvf & ~kKnown) return false;  // texture-coordinate sizes other than two among them
  uint16_t offset = 0;
  if (!PositionElements(fvf, out, &offset)) return false;
  auto add = [&](DeclType type, DeclUsage usage, uint8_t index, uint16_t bytes) {
    out->push_back(Element(offset, type, usage, index));
    offset = static_cast<uint16_t>(offset + bytes);
  };
  if (fvf & FVF::Normal) add(DeclType::Float3, DeclUsage::Normal, 0, 12);
  if (fvf & FVF::PSize) add(DeclType::Float1, DeclUsage::PSize, 0, 4);
  if (fvf & FVF::Diffuse) add(DeclType::D3DColor, DeclUsage::Color, 0, 4);
  // Specular is simply the second colour, so it gets usage index 1.
  if (fvf & FVF::Specular) add(DeclType::D3DColor, DeclUsage::Color, 1, 4);
  const uint32_t sets = (fvf & FVF::TexCountMask) >> FVF::TexCountShift;
  // The count field can hold more than 8, but only eight texture coordinate sets exist.
  if (sets > 8) return false;
  for (uint32_t i = 0; i < sets; ++i) {
    add(DeclType::Float2, DeclUsage::TexCoord, static_cast<uint8_t>(i), 8);
  }
  return true;
}

DeclarationReach ReachOf(const std::vector<VertexElement>& elements) {
  DeclarationReach reach;
  for (const VertexElement& e : elements) {
    AttribFormat format;
    // Elements in a stream beyond the device's eight, or of a type GL gets no format for, add
    // nothing to the reach.
    if (e.stream >= 8 || !GetAttribFormat(static_cast<DeclType>(e.type), &format)) continue;
    reach.streams |= 1u << e.stream;
    const uint32_t end = e.offset + format.bytes;
    // Keeps the furthest end, not a sum, since elements may overlap or come in any order: Float3
    // at 0 and D3DColor at 12 give 16.
    if (end > reach.end[e.stream]) reach.end[e.stream] = end;
    if (e.usage == static_cast<uint8_t>(DeclUsage::PositionT)) reach.pretransformed = true;
    if (e.usage == static_cast<uint8_t>(DeclUsage::Color) && e.usage_index == 0) {
      reach.diffuse = true;
    }
  }
  return reach;
}

}  // namespace kelvo::gfx
