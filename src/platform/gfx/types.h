#pragma once
// Plain values shared by the graphics layer and its callers: result codes, surface
// formats, the state names the device shadows, vertex declarations, viewports, gamma
// ramps and capability answers. Numeric values of formats, vertex element types and
// usages, blend factors, comparisons, cull modes, addressing and filters follow the
// published Direct3D 9 numbering, because stored files (DDS headers, mode lists, scene
// data) carry those numbers. State names are this layer's own indices.

#include <array>
#include <cstdint>
#include <cstring>

namespace kelvo::gfx {

// HRESULT-style results: 0 is success, negative is failure.
using Result = int32_t;
inline constexpr Result kOk = 0;
inline constexpr Result kFail = static_cast<Result>(0x80004005u);
inline constexpr Result kOutOfMemory = static_cast<Result>(0x8007000Eu);
inline constexpr Result kInvalidCall = static_cast<Result>(0x8876086Cu);
inline constexpr Result kNotAvailable = static_cast<Result>(0x8876086Au);
inline constexpr Result kOutOfVideoMemory = static_cast<Result>(0x8876017Cu);
inline constexpr Result kDeviceLost = static_cast<Result>(0x88760868u);
inline constexpr Result kDeviceNotReset = static_cast<Result>(0x88760869u);
inline bool Failed(Result r) { return r < 0; }

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// Surface formats. Channel names list the most significant bits first, as in Direct3D:
// A8R8G8B8 is one 32-bit word, bytes B, G, R, A in memory.
enum class Format : uint32_t {
  Unknown = 0,
  R8G8B8 = 20,
  A8R8G8B8 = 21,
  X8R8G8B8 = 22,
  R5G6B5 = 23,
  X1R5G5B5 = 24,
  A1R5G5B5 = 25,
  A4R4G4B4 = 26,
  A8 = 28,
  A8B8G8R8 = 32,
  X8B8G8R8 = 33,
  A16B16G16R16 = 36,
  L8 = 50,
  A8L8 = 51,
  D24S8 = 75,
  D16 = 80,
  L16 = 81,
  R16F = 111,
  A16B16G16R16F = 113,
  R32F = 114,
  A32B32G32R32F = 116,
  DXT1 = FourCC('D', 'X', 'T', '1'),
  DXT2 = FourCC('D', 'X', 'T', '2'),
  DXT3 = FourCC('D', 'X', 'T', '3'),
  DXT4 = FourCC('D', 'X', 'T', '4'),
  DXT5 = FourCC('D', 'X', 'T', '5'),
};

// Bits per pixel of a format (DXT1: 4, DXT2..5: 8); 0 for Unknown and anything unlisted.
int FormatBits(Format f);
bool IsCompressed(Format f);  // the DXT family: 4x4 blocks of 8 or 16 bytes
bool IsDepthFormat(Format f);
// Whether the format stores alpha; pictures without it read alpha as 1.
bool FormatHasAlpha(Format f);
// Bytes from one row of pixels (or of 4x4 blocks) to the next for a level of this width.
int RowPitch(Format f, int width);
// Rows of pixels (or of blocks) in a level of this height.
int RowCount(Format f, int height);

// ---- render states -------------------------------------------------------------------
// Every value is 32 bits. Float states (fog start and end) carry the float's bit pattern;
// FloatBits makes one.
enum class RS : uint16_t {
  ZEnable,           // 0 off, 1 on
  ZWriteEnable,      // 0 off, 1 on
  ZFunc,             // Cmp
  AlphaTestEnable,
  AlphaRef,          // 0..255
  AlphaFunc,         // Cmp
  AlphaBlendEnable,
  SrcBlend,          // Blend
  DestBlend,         // Blend
  BlendOp,           // BlendOp
  CullMode,          // Cull
  ColorWriteEnable,  // bits: 1 red, 2 green, 4 blue, 8 alpha
  ClipPlaneEnable,   // bit 0: user clip plane 0
  TextureFactor,     // D3DCOLOR (ARGB)
  FillMode,          // Fill
  ScissorTestEnable,
  StencilEnable,
  FogEnable,
  FogColor,          // D3DCOLOR
  FogTableMode,      // Fog
  FogVertexMode,     // Fog
  FogStart,          // float bits
  FogEnd,            // float bits
  FogDensity,        // float bits
  DitherEnable,
  SpecularEnable,
  NormalizeNormals,
  ShadeMode,         // 1 flat, 2 Gouraud
  Lighting,
  Ambient,           // D3DCOLOR
  kCount
};

enum class Cmp : uint32_t { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class Blend : uint32_t {
  Zero = 1, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha, DestAlpha, InvDestAlpha,
  DestColor, InvDestColor, SrcAlphaSat, BlendFactor = 14, InvBlendFactor
};
enum class BlendOp : uint32_t { Add = 1, Subtract, RevSubtract, Min, Max };
// Which winding is culled, in screen space with y down as Direct3D sees it.
enum class Cull : uint32_t { None = 1, CW, CCW };
enum class Fill : uint32_t { Point = 1, Wireframe, Solid };
enum class Fog : uint32_t { None = 0, Exp, Exp2, Linear };

// The 32-bit word a state holds, from one of this header's enumerations or a number.
template <class T>
constexpr uint32_t StateWord(T value) {
  return static_cast<uint32_t>(value);
}

inline uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
inline float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// ---- sampler states (per sampler 0..kMaxSamplers-1) ------------------------------------
enum class SS : uint16_t {
  AddressU,     // Address
  AddressV,
  AddressW,
  BorderColor,  // D3DCOLOR
  MagFilter,    // Filter
  MinFilter,
  MipFilter,    // Filter (None: only level 0)
  MaxAnisotropy,
  MipLodBias,   // float bits
  MaxMipLevel,  // the largest (most detailed) level used
  kCount
};
enum class Address : uint32_t { Wrap = 1, Mirror, Clamp, Border, MirrorOnce };
enum class Filter : uint32_t { None = 0, Point, Linear, Anisotropic };

// ---- texture-stage states (per stage 0..kMaxTextureStages-1) --------------------------
enum class TSS : uint16_t {
  ColorOp,        // TOP
  ColorArg1,      // TA
  ColorArg2,
  AlphaOp,
  AlphaArg1,
  AlphaArg2,
  TexCoordIndex,  // which texture-coordinate set of the vertex this stage reads
  kCount
};
enum class TOP : uint32_t {
  Disable = 1, SelectArg1, SelectArg2, Modulate, Modulate2x, Modulate4x, Add, AddSigned,
  AddSigned2x, Subtract, AddSmooth, BlendDiffuseAlpha, BlendTextureAlpha, BlendFactorAlpha,
  BlendTextureAlphaPM, BlendCurrentAlpha
};
// Arguments, optionally or'ed with the modifiers.
namespace TA {
inline constexpr uint32_t Diffuse = 0;
inline constexpr uint32_t Current = 1;
inline constexpr uint32_t Texture = 2;
inline constexpr uint32_t TFactor = 3;
inline constexpr uint32_t Specular = 4;
inline constexpr uint32_t Complement = 0x10;
inline constexpr uint32_t AlphaReplicate = 0x20;
}  // namespace TA

inline constexpr int kMaxTextureStages = 8;
inline constexpr int kMaxSamplers = 16;

enum class TransformKind : uint32_t { View = 2, Projection = 3, World = 256 };

// ---- geometry ---------------------------------------------------------------------------
enum class PrimitiveType : uint32_t { PointList = 1, LineList, LineStrip, TriangleList, TriangleStrip, TriangleFan };

enum class DeclType : uint8_t {
  Float1 = 0, Float2, Float3, Float4, D3DColor, UByte4, Short2, Short4, UByte4N, Short2N,
  Short4N, UShort2N, UShort4N, UDec3, Dec3N, Float16x2, Float16x4, Unused
};
enum class DeclUsage : uint8_t {
  Position = 0, BlendWeight, BlendIndices, Normal, PSize, TexCoord, Tangent, Binormal,
  TessFactor, PositionT, Color, Fog, Depth, Sample
};

// One entry of a vertex declaration; a table ends with kDeclEnd.
struct VertexElement {
  uint16_t stream = 0;
  uint16_t offset = 0;
  uint8_t type = 0;    // DeclType
  uint8_t method = 0;  // always 0 (default) here
  uint8_t usage = 0;   // DeclUsage
  uint8_t usage_index = 0;

  friend bool operator==(const VertexElement&, const VertexElement&) = default;
};
inline constexpr VertexElement kDeclEnd = {0xFF, 0, static_cast<uint8_t>(DeclType::Unused), 0, 0, 0};
inline bool IsDeclEnd(const VertexElement& e) { return e.stream == 0xFF; }

// Flexible-vertex-format bits the layer understands (positions with blend weights, normal,
// diffuse, specular, up to 8 two-component texture-coordinate sets).
namespace FVF {
inline constexpr uint32_t PositionMask = 0x400E;
inline constexpr uint32_t XYZ = 0x002;
inline constexpr uint32_t XYZRHW = 0x004;
inline constexpr uint32_t XYZB1 = 0x006;
inline constexpr uint32_t XYZB2 = 0x008;
inline constexpr uint32_t XYZB3 = 0x00A;
inline constexpr uint32_t XYZB4 = 0x00C;
inline constexpr uint32_t XYZB5 = 0x00E;
inline constexpr uint32_t Normal = 0x010;
inline constexpr uint32_t PSize = 0x020;
inline constexpr uint32_t Diffuse = 0x040;
inline constexpr uint32_t Specular = 0x080;
inline constexpr uint32_t TexCountMask = 0xF00;
inline constexpr uint32_t TexCountShift = 8;
inline constexpr uint32_t LastBetaUByte4 = 0x1000;
inline constexpr uint32_t LastBetaD3DColor = 0x8000;
}  // namespace FVF

// Attribute locations every program of the device (fixed-function emulation and effect
// programs alike) reads vertex elements from. The first element of a (usage, index)
// pair gets its location below; a second element with the same pair (LayoutSkinned's
// UBYTE4 next to its D3DCOLOR colour) gets the next free one from kAttribExtra.
namespace Attrib {
inline constexpr int Position = 0;  // POSITION and POSITIONT
inline constexpr int Normal = 1;
inline constexpr int Color0 = 2;
inline constexpr int Color1 = 3;
inline constexpr int TexCoord0 = 4;  // TEXCOORD n at 4 + n, n < 8
inline constexpr int BlendWeight = 12;
inline constexpr int BlendIndices = 13;
inline constexpr int Extra = 14;  // 14 and 15
inline constexpr int Count = 16;
}  // namespace Attrib

struct Viewport {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  float min_z = 0.0f, max_z = 1.0f;
};

// A rectangle in surface pixels, origin at the top-left corner.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// 256 entries per channel, 0..65535; the present pass shows a channel value c as the
// high byte of ramp[c], as a display's 8-bit output would.
struct GammaRamp {
  std::array<uint16_t, 256> red{}, green{}, blue{};
  static GammaRamp Linear();
};

struct DisplayMode {
  uint32_t width = 0, height = 0, refresh_rate = 0;
  Format format = Format::Unknown;
};

// What a display ("adapter") says of itself.
struct AdapterIdentifier {
  char driver[512] = {};
  char description[512] = {};
  char device_name[32] = {};
  uint32_t driver_version_high = 0, driver_version_low = 0;
  uint32_t vendor_id = 0, device_id = 0, sub_sys_id = 0, revision = 0;
};

// Capability answers the saver reads.
inline constexpr uint32_t kDevCapsHwTransformAndLight = 0x40;
constexpr uint32_t ShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFE0000u | major << 8 | minor; }
struct DeviceCaps {
  uint32_t dev_caps = 0;               // kDevCapsHwTransformAndLight when set
  uint32_t vertex_shader_version = 0;  // ShaderVersion(major, minor)
  uint32_t pixel_shader_version = 0;
  uint32_t max_vertex_blend_matrices = 0;
  uint32_t max_texture_width = 0, max_texture_height = 0, max_volume_extent = 0;
  uint32_t max_simultaneous_textures = 0;
  uint32_t max_user_clip_planes = 0;
  uint32_t max_anisotropy = 0;
};
inline uint32_t ShaderMajor(uint32_t version) { return version >> 8 & 0xFF; }
inline uint32_t ShaderMinor(uint32_t version) { return version & 0xFF; }

// Resource usage bits for CheckDeviceFormat and texture creation.
namespace Usage {
inline constexpr uint32_t RenderTarget = 0x1;
inline constexpr uint32_t DepthStencil = 0x2;
inline constexpr uint32_t Dynamic = 0x200;
}  // namespace Usage
enum class ResourceType : uint32_t { Surface = 1, Volume, Texture, VolumeTexture, CubeTexture, VertexBuffer, IndexBuffer };
enum class Pool : uint32_t { Default = 0, Managed, SystemMem };
enum class CubeFace : uint32_t { PositiveX = 0, NegativeX, PositiveY, NegativeY, PositiveZ, NegativeZ };

// Whether a resource of this format can be made for this use (Usage bits) and type; DXT
// formats need s3tc. kOk or kNotAvailable.
Result CheckFormatSupport(uint32_t usage, ResourceType type, Format format, bool s3tc);

// The states' names as Direct3D spells them ("D3DRS_ZENABLE" is "ZEnable"), for messages.
const char* RenderStateName(RS state);
const char* SamplerStateName(SS state);
const char* StageStateName(TSS state);

// Every render, sampler and texture-stage state a caller has set.
struct StateWords {
  std::array<uint32_t, static_cast<size_t>(RS::kCount)> render{};
  std::array<std::array<uint32_t, static_cast<size_t>(SS::kCount)>, kMaxSamplers> sampler{};
  std::array<std::array<uint32_t, static_cast<size_t>(TSS::kCount)>, kMaxTextureStages> stage{};
};

enum ClearFlags : unsigned {
  kClearColor = 1u << 0,  // the render target
  kClearDepth = 1u << 1,
  kClearStencil = 1u << 2,
};

}  // namespace kelvo::gfx
