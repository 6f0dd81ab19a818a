// Buffers, declarations and draws: attribute formats and locations as programs see them,
// FVF codes, every primitive type, indexed draws with a base vertex, bad input drawing
// nothing, occlusion counts and programs from outside honouring the device's state.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/gfx/device/device_fixture.h"
#include "platform/gfx/device_vertex_format.h"
#include "platform/gfx/fixed_function.h"
#include "platform/gfx/gl_program.h"

namespace kelvo::gfx {
namespace {

using testing::DeviceTest;
using testing::ScreenVertex;
using testing::ToRgba;

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;

// Turns an enum value into the 32-bit form that the state setters take.
uint32_t U(auto e) {
  return static_cast<uint32_t>(e);
}

// Describes an element of stream 0. The second fixed zero is Direct3D's default method. Tests that
// need another stream change the field afterwards.
VertexElement El(uint16_t offset, DeclType type, DeclUsage usage, uint8_t index = 0) {
  return {0, offset, static_cast<uint8_t>(type), 0, static_cast<uint8_t>(usage), index};
}

// A clip-space vertex with a D3DCOLOR colour and four raw bytes.
struct RawVertex {
  // The layout has no gaps: the position is at byte 0, the colour at 16 and the raw bytes at 20,
  // 24 bytes in all. Declarations used with DrawFullScreen must name these offsets.
  float x, y, z, w;
  uint32_t color;
  uint8_t bytes[4];
};

// Starts each test with a black target, the depth test off and the vertex colour passed through.
// Its Make helpers record what they create, so that TearDown can free it.
class DeviceGeometryTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (HasFatalFailure()) return;
    UseDiffuseOnly();
    device().SetRenderState(RS::ZEnable, 0);
    device().Clear(0, nullptr, kClearColor, kBlack, 1.0f, 0);
  }
  // These objects must go before DeviceTest::TearDown destroys the device: the releases are calls
  // on it, and deleting programs needs its GL context.
  void TearDown() override {
    if (device_) {
      for (unsigned p : programs_) glDeleteProgram(p);
      for (VertexBuffer* b : vertex_buffers_) device_->Release(b);
      for (IndexBuffer* b : index_buffers_) device_->Release(b);
      for (VertexDeclaration* d : declarations_) device_->Release(d);
    }
    DeviceTest::TearDown();
  }

  // A program of the effect layer's kind: the vertex shader hands `output` (a GLSL
  // expression over a_pos, a_color, a_extra) to the fragment shader.
  unsigned MakeProgram(const std::string& output) {
    // GLSL wants #version ahead of other code, so the prologue comes after it. The prologue
    // declares kelvo_position, which main must call to set the position.
    const std::string vs = std::string("#version 450 core\n") + ProgramInterface::VertexPrologue() +
                           "layout(location = 0) in vec4 a_pos;\n"
                           "layout(location = 2) in vec4 a_color;\n"
                           "layout(location = 14) in vec4 a_extra;\n"
                           "out vec4 v;\n"
                           "void main() { v = " +
                           output + "; kelvo_position(a_pos); }\n";
    // The colour passes through kelvo_fragment, which is where the device's alpha test reaches a
    // program made outside it.
    const std::string fs = std::string("#version 450 core\n") +
                           ProgramInterface::FragmentPrologue() +
                           "in vec4 v;\nlayout(location = 0) out vec4 o;\n"
                           "void main() { o = kelvo_fragment(v); }\n";
    std::string error;
    const unsigned program = LinkProgram(vs, fs, &error);
    EXPECT_NE(program, 0u) << error;
    // A failed link records 0 here, which glDeleteProgram ignores.
    programs_.push_back(program);
    return program;
  }

  // Copies the given number of bytes into a new buffer, so data must be at least that long.
  // Returns null if creation fails, and callers check for that before drawing. The fixture keeps
  // the buffer and releases it at tear-down.
  VertexBuffer* MakeVertices(const void* data, uint32_t bytes, uint32_t fvf = 0) {
    VertexBuffer* vb = nullptr;
    EXPECT_EQ(device().CreateVertexBuffer(bytes, fvf, Pool::Managed, &vb), kOk);
    if (vb == nullptr) return nullptr;
    vertex_buffers_.push_back(vb);
    std::memcpy(vb->Lock(), data, bytes);
    vb->Unlock();
    return vb;
  }

  IndexBuffer* MakeIndices(const std::vector<uint16_t>& indices) {
    IndexBuffer* ib = nullptr;
    // The size is passed as a number of indices and not of bytes, whereas the copy below needs two
    // bytes per index.
    EXPECT_EQ(device().CreateIndexBuffer(static_cast<uint32_t>(indices.size()), Pool::Managed, &ib),
              kOk);
    if (ib == nullptr) return nullptr;
    index_buffers_.push_back(ib);
    std::memcpy(ib->Lock(), indices.data(), indices.size() * 2);
    ib->Unlock();
    return ib;
  }

  VertexDeclaration* MakeDeclaration(std::vector<VertexElement> elements, uint32_t fvf = 0) {
    // The list is taken by value so that the end marker can be added here; callers leave it out.
    elements.push_back(kDeclEnd);
    VertexDeclaration* decl = nullptr;
    // A non-zero fvf ties the declaration to that code, which
    // SetFvfKeepsADeclarationMadeForTheCode relies on.
    EXPECT_EQ(device().CreateVertexDeclaration(elements.data(), fvf, &decl), kOk);
    if (decl != nullptr) declarations_.push_back(decl);
    return decl;
  }

  // The whole target as a strip of four clip-space vertices.
  void DrawFullScreen(uint32_t color, const uint8_t bytes[4]) {
    // Positions are already in clip space with w = 1, so a program can pass them on without
    // matrices. The declaration and the program must be set by the caller.
    RawVertex quad[4] = {{-1, 1, 0.5f, 1, color, {}},
                         {1, 1, 0.5f, 1, color, {}},
                         {-1, -1, 0.5f, 1, color, {}},
                         {1, -1, 0.5f, 1, color, {}}};
    for (RawVertex& v : quad) std::memcpy(v.bytes, bytes, 4);
    // Each call makes a new buffer, which stays alive until tear-down. This suits a few draws per
    // test, not a loop of many.
    VertexBuffer* vb = MakeVertices(quad, sizeof quad);
    ASSERT_NE(vb, nullptr);
    ASSERT_EQ(device().SetStreamSource(0, vb, 0, sizeof(RawVertex)), kOk);
    ASSERT_EQ(device().DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), kOk);
  }

  // What these lists hold is released at tear-down. A test that releases a listed object itself
  // must take it out of the list first, or it would be released twice.
  std::vector<unsigned> programs_;
  std::vector<VertexBuffer*> vertex_buffers_;
  std::vector<IndexBuffer*> index_buffers_;
  std::vector<VertexDeclaration*> declarations_;
};

// D3DCOLOR's bytes (B, G, R, A) reach a program as r, g, b, a; UBYTE4 as 0..255; the
// second element of a (usage, index) pair reads from location 14.
TEST_F(DeviceGeometryTest, AttributeFormatsAndLocationsAsProgramsSeeThem) {
  // The second and third elements both use Color with index 0. The first of them gets location 2
  // and the repeat goes to the extra location 14, where MakeProgram declares a_extra.
  VertexDeclaration* decl = MakeDeclaration({El(0, DeclType::Float4, DeclUsage::Position),
                                             El(16, DeclType::D3DColor, DeclUsage::Color),
                                             El(20, DeclType::UByte4, DeclUsage::Color)});
  ASSERT_NE(decl, nullptr);
  EXPECT_EQ(decl->locations(), (std::vector<int>{0, 2, 14}));
  ASSERT_EQ(device().SetVertexDeclaration(decl), kOk);
  const uint8_t bytes[4] = {10, 20, 30, 200};

  device().SetProgram(MakeProgram("a_color"));
  // The colour 0x80402010 has alpha 0x80, red 0x40, green 0x20 and blue 0x10, stored from the
  // lowest byte as 10 20 40 80. A program that saw the bytes unswapped would return red and blue
  // exchanged.
  DrawFullScreen(0x80402010u, bytes);
  EXPECT_EQ(Frame().At(400, 300), (Rgba8{0x40, 0x20, 0x10, 0x80}));

  // The division brings 0..255 into the range of a colour, so 200 comes back as 200. Had the
  // attribute been normalised already, it would be divided twice and come back as about 1.
  device().SetProgram(MakeProgram("a_extra / 255.0"));
  DrawFullScreen(0x80402010u, bytes);
  const Image frame = Frame();
  EXPECT_EQ(frame.At(400, 300), (Rgba8{10, 20, 30, 200}));
  SaveIfFailed(frame);
}

TEST_F(DeviceGeometryTest, DeclarationsRejectWhatGlCannotRead) {
  VertexDeclaration* decl = nullptr;
  const VertexElement udec3[] = {El(0, DeclType::UDec3, DeclUsage::Position), kDeclEnd};
  EXPECT_EQ(device().CreateVertexDeclaration(udec3, 0, &decl), kInvalidCall);
  // Not const, because El always writes stream 0 and the bad stream number has to be put in
  // afterwards.
  VertexElement stream9[] = {El(0, DeclType::Float3, DeclUsage::Position), kDeclEnd};
  stream9[0].stream = 9;
  EXPECT_EQ(device().CreateVertexDeclaration(stream9, 0, &decl), kInvalidCall);
  // Three tangents: two go to the extra locations, the third has nowhere to go.
  const VertexElement tangents[] = {El(0, DeclType::Float3, DeclUsage::Tangent),
                                    El(12, DeclType::Float3, DeclUsage::Tangent, 1),
                                    El(24, DeclType::Float3, DeclUsage::Tangent, 2), kDeclEnd};
  EXPECT_EQ(device().CreateVertexDeclaration(tangents, 0, &decl), kInvalidCall);
  // None of the refused calls may have stored a declaration.
  EXPECT_EQ(decl, nullptr);
  VertexBuffer* vb = nullptr;
  IndexBuffer* ib = nullptr;
  // Buffers of zero size are refused as well.
  EXPECT_EQ(device().CreateVertexBuffer(0, 0, Pool::Managed, &vb), kInvalidCall);
  EXPECT_EQ(device().CreateIndexBuffer(0, Pool::Managed, &ib), kInvalidCall);
}

TEST_F(DeviceGeometryTest, FvfCodesBecomeDirect3DLayouts) {
  std::vector<VertexElement> got;
  // XYZB2 means two blend values after the position. LastBetaUByte4 turns the second into four
  // index bytes, so one float weight is left. The offsets add up as 12, + 4 = 16, + 4 = 20, + 12 =
  // 32 and + 4 = 36.
  ASSERT_TRUE(ElementsFromFvf(
      FVF::XYZB2 | FVF::LastBetaUByte4 | FVF::Normal | FVF::Diffuse | (1u << FVF::TexCountShift),
      &got));
  EXPECT_EQ(got, (std::vector<VertexElement>{El(0, DeclType::Float3, DeclUsage::Position),
                                             El(12, DeclType::Float1, DeclUsage::BlendWeight),
                                             El(16, DeclType::UByte4, DeclUsage::BlendIndices),
                                             El(20, DeclType::Float3, DeclUsage::Normal),
                                             El(32, DeclType::D3DColor, DeclUsage::Color),
                                             El(36, DeclType::Float2, DeclUsage::TexCoord)}));
  // The specular colour is Color with index 1, even though there is no diffuse colour before it.
  // The pre-transformed position takes 16 bytes and the colour 4, so the two coordinate sets start
  // at 20 and 28.
  ASSERT_TRUE(ElementsFromFvf(FVF::XYZRHW | FVF::Specular | (2u << FVF::TexCountShift), &got));
  EXPECT_EQ(got, (std::vector<VertexElement>{El(0, DeclType::Float4, DeclUsage::PositionT),
                                             El(16, DeclType::D3DColor, DeclUsage::Color, 1),
                                             El(20, DeclType::Float2, DeclUsage::TexCoord),
                                             El(28, DeclType::Float2, DeclUsage::TexCoord, 1)}));
  // Among these, 0 and Diffuse alone carry no position, and the last asks for index bytes in the
  // last blend value of a format that has none.
  for (uint32_t bad : {0u, 0x4002u, FVF::Diffuse, FVF::XYZ | 0x30000u, FVF::XYZ | 0x900u,
                       FVF::XYZ | FVF::LastBetaUByte4}) {
    EXPECT_FALSE(ElementsFromFvf(bad, &got)) << bad;
    // SetFVF must refuse the same codes as ElementsFromFvf.
    EXPECT_EQ(device().SetFVF(bad), kInvalidCall) << bad;
  }
}

// A declaration made for an FVF code stays when SetFVF names that code. This one leaves
// out the colour on purpose, so keeping it draws white and replacing it would draw red.
TEST_F(DeviceGeometryTest, SetFvfKeepsADeclarationMadeForTheCode) {
  VertexDeclaration* decl =
      MakeDeclaration({El(0, DeclType::Float4, DeclUsage::PositionT)}, testing::kScreenVertexFvf);
  ASSERT_NE(decl, nullptr);
  device().SetVertexDeclaration(decl);
  DrawScreenQuad(0, 0, 10, 10, kRed);  // SetFVF(kScreenVertexFvf) inside
  EXPECT_EQ(Frame().At(5, 5), ToRgba(0xFFFFFFFFu));
  // Without this step the second quad would find decl still bound for the same code and be white
  // again.
  device().SetFVF(FVF::XYZRHW);  // another code: the device's own declaration
  DrawScreenQuad(0, 0, 10, 10, kRed);
  EXPECT_EQ(Frame().At(5, 5), ToRgba(kRed));
}

TEST_F(DeviceGeometryTest, EveryPrimitiveTypeAndIndexedDrawsWithABaseVertex) {
  // Vertices 0..3 form a red 10x10 square at the left and 4..7 a green one starting at column 20,
  // so the colour shows which vertices a draw has read.
  const ScreenVertex v[8] = {
      {0, 0, 0.5f, 1, kRed, 0, 0},     {10, 0, 0.5f, 1, kRed, 0, 0},
      {0, 10, 0.5f, 1, kRed, 0, 0},    {10, 10, 0.5f, 1, kRed, 0, 0},
      {20, 0, 0.5f, 1, kGreen, 0, 0},  {30, 0, 0.5f, 1, kGreen, 0, 0},
      {20, 10, 0.5f, 1, kGreen, 0, 0}, {30, 10, 0.5f, 1, kGreen, 0, 0},
  };
  VertexBuffer* vb = MakeVertices(v, sizeof v);
  // Two triangles that share the edge between corners 1 and 2. Together they cover the same square
  // as a strip of the four vertices.
  IndexBuffer* ib = MakeIndices({0, 1, 2, 1, 3, 2});
  ASSERT_TRUE(vb && ib);
  device().SetFVF(testing::kScreenVertexFvf);
  device().SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
  device().SetIndices(ib);
  // The base vertex 4 is added to the indices 0..3, so vertices 4..7 are read. Only the green
  // square may appear; a base that was ignored would fill pixel (5,5) with red.
  ASSERT_EQ(device().DrawIndexedPrimitive(PrimitiveType::TriangleList, 4, 0, 4, 0, 2), kOk);
  Image frame = Frame();
  EXPECT_EQ(frame.At(5, 5), ToRgba(kBlack));
  EXPECT_EQ(testing::CountPixels(frame, ToRgba(kGreen), 0), 100);
  // A strip needs two more vertices than triangles, so 2 triangles from vertex 0 read vertices
  // 0..3, the red square.
  ASSERT_EQ(device().DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), kOk);
  EXPECT_EQ(testing::CountPixels(Frame(), ToRgba(kRed), 0), 100);

  // Removes both squares, so that the red count below belongs to the fan alone.
  device().Clear(0, nullptr, kClearColor, kBlack, 1.0f, 0);
  // A fan shares its first vertex: the triangles are 0, 1, 2 and 0, 2, 3, covering pixels 100..109
  // both ways. Read as a strip, these corners would not fill the square.
  const ScreenVertex fan[4] = {{100, 100, 0.5f, 1, kRed, 0, 0},
                               {110, 100, 0.5f, 1, kRed, 0, 0},
                               {110, 110, 0.5f, 1, kRed, 0, 0},
                               {100, 110, 0.5f, 1, kRed, 0, 0}};
  ASSERT_EQ(device().DrawPrimitiveUP(PrimitiveType::TriangleFan, 2, fan, sizeof(ScreenVertex)),
            kOk);
  const ScreenVertex point = {50, 50, 0.5f, 1, kGreen, 0, 0};
  ASSERT_EQ(device().DrawPrimitiveUP(PrimitiveType::PointList, 1, &point, sizeof point), kOk);
  const ScreenVertex line[2] = {{200, 20, 0.5f, 1, kGreen, 0, 0}, {220, 20, 0.5f, 1, kGreen, 0, 0}};
  ASSERT_EQ(device().DrawPrimitiveUP(PrimitiveType::LineList, 1, line, sizeof(ScreenVertex)), kOk);
  frame = Frame();
  EXPECT_EQ(testing::CountPixels(frame, ToRgba(kRed), 0), 100);
  EXPECT_EQ(frame.At(50, 50), ToRgba(kGreen));
  // The line is probed at its middle, away from the end points. The rows above and below must stay
  // black, which pins it to row 20 and to a width of one pixel.
  EXPECT_EQ(frame.At(210, 20), ToRgba(kGreen));
  EXPECT_EQ(frame.At(210, 19), ToRgba(kBlack));
  EXPECT_EQ(frame.At(210, 21), ToRgba(kBlack));
  SaveIfFailed(frame);
}

// Each case breaks one thing about an otherwise good draw: the draw fails and nothing
// reaches the picture (nor reads past a buffer, which the sanitizer build watches).
TEST_F(DeviceGeometryTest, BadDrawsDrawNothing) {
  // The quad covers the whole target, so a draw that gets through by mistake is sure to show in
  // the picture.
  ScreenVertex v[4] = {{0, 0, 0.5f, 1, kRed, 0, 0},
                       {800, 0, 0.5f, 1, kRed, 0, 0},
                       {0, 600, 0.5f, 1, kRed, 0, 0},
                       {800, 600, 0.5f, 1, kRed, 0, 0}};
  VertexBuffer* vb = MakeVertices(v, sizeof v);
  IndexBuffer* ib = MakeIndices({0, 1, 2, 1, 3, 2});
  ASSERT_TRUE(vb && ib);
  // The stride is 28 bytes, so the buffer holds 4 * 28 = 112. The short stride of 16 in the last
  // case covers the position but not the colour, which starts at byte 16.
  const uint32_t stride = sizeof(ScreenVertex);
  // Restores the bindings that the cases change. It runs before each case, so that one case's
  // broken binding cannot be why the next one fails.
  auto arrange = [&] {
    device().SetFVF(testing::kScreenVertexFvf);
    device().SetStreamSource(0, vb, 0, stride);
    device().SetIndices(ib);
  };
  auto draw = [&] { return device().DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2); };
  // Draws 2 triangles, so 6 indices from start on. The buffer holds exactly 6: a start of 1 runs
  // one past the end. The highest index is 3, so a base of 1 reaches vertex 4 of 0..3, and a base
  // of -1 turns index 0 into -1.
  auto indexed = [&](int32_t base, uint32_t start) {
    return device().DrawIndexedPrimitive(PrimitiveType::TriangleList, base, 0, 4, start, 2);
  };
  struct Case {
    const char* name;
    std::function<Result()> run;
  } cases[] = {
      {"no declaration",
       [&] {
         device().SetVertexDeclaration(nullptr);
         return draw();
       }},
      {"no vertex buffer",
       [&] {
         device().SetStreamSource(0, nullptr, 0, stride);
         return draw();
       }},
      {"zero stride",
       [&] {
         device().SetStreamSource(0, vb, 0, 0);
         return draw();
       }},
      {"locked vertex buffer",
       [&] {
         // The lock is released before returning, whatever the draw gave, because arrange does not
         // unlock and later cases need the buffer.
         vb->Lock();
         const Result r = draw();
         vb->Unlock();
         return r;
       }},
      {"past the last vertex",
       [&] { return device().DrawPrimitive(PrimitiveType::TriangleStrip, 1, 2); }},
      {"offset past the end",
       [&] {
         // The offset leaves 112 - 4 = 108 bytes, too few for four vertices of 28.
         device().SetStreamSource(0, vb, 4, stride);
         return draw();
       }},
      {"unknown primitive type",
       [&] { return device().DrawPrimitive(static_cast<PrimitiveType>(9), 0, 1); }},
      {"no index buffer",
       [&] {
         device().SetIndices(nullptr);
         return indexed(0, 0);
       }},
      {"past the last index", [&] { return indexed(0, 1); }},
      {"base vertex past the end", [&] { return indexed(1, 0); }},
      {"negative base vertex", [&] { return indexed(-1, 0); }},
      {"index past the vertices",
       [&] {
         // Changes the fifth index from 3 to 4, one past the last vertex. The buffer is unlocked
         // before the draw, or the draw would fail because of the lock and not the index. The old
         // value is put back for the cases that follow and for the good draw at the end.
         ib->Lock()[4] = 4;
         ib->Unlock();
         const Result r = indexed(0, 0);
         ib->Lock()[4] = 3;
         ib->Unlock();
         return r;
       }},
      {"locked index buffer",
       [&] {
         ib->Lock();
         const Result r = indexed(0, 0);
         ib->Unlock();
         return r;
       }},
      {"vertices from null",
       [&] { return device().DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, nullptr, stride); }},
      {"stride shorter than the vertex",
       [&] { return device().DrawPrimitiveUP(PrimitiveType::TriangleStrip, 1, v, 16); }},
  };
  for (const Case& c : cases) {
    arrange();
    EXPECT_EQ(c.run(), kInvalidCall) << c.name;
  }
  arrange();
  // Drawing zero primitives succeeds but is not counted as a draw, so the counter still stands at
  // 0 after the failed cases and these two calls.
  EXPECT_EQ(device().DrawPrimitive(PrimitiveType::TriangleList, 0, 0), kOk);
  EXPECT_EQ(device().DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 0), kOk);
  EXPECT_EQ(device().stats().draws, 0u);
  const Image frame = Frame();
  EXPECT_EQ(testing::CountPixels(frame, ToRgba(kBlack), 0), 800 * 600);
  // And the good draw, to show the cases failed for their own reason.
  arrange();
  EXPECT_EQ(indexed(0, 0), kOk);
  EXPECT_EQ(testing::CountPixels(Frame(), ToRgba(kRed), 0), 800 * 600);
}

// A 100x100 quad behind an occluder covering its left half: 50 x 100 pixels pass.
TEST_F(DeviceGeometryTest, OcclusionQueryCountsPassingPixels) {
  OcclusionQuery* query = nullptr;
  ASSERT_EQ(device().CreateOcclusionQuery(&query), kOk);
  uint32_t count = 0;
  // A query has a result only after a Begin and End pair, and asking earlier is an error even when
  // told to wait.
  EXPECT_EQ(device().GetQueryResult(query, &count, true), kInvalidCall);  // never issued
  EXPECT_EQ(device().EndQuery(query), kInvalidCall);
  // The fixture turns the depth test off and clears only colour, so both have to be put right
  // before an occluder can hide anything.
  device().SetRenderState(RS::ZEnable, 1);
  device().Clear(0, nullptr, kClearDepth, 0, 1.0f, 0);
  // Drawn before the query begins so that its own 5000 pixels are not counted. At depth 0.2 it
  // lies in front of the quad at 0.5.
  DrawScreenQuad(100, 100, 150, 200, kRed, 0.2f);
  ASSERT_EQ(device().BeginQuery(query), kOk);
  EXPECT_EQ(device().BeginQuery(query), kInvalidCall);
  DrawScreenQuad(100, 100, 200, 200, kGreen, 0.5f);
  ASSERT_EQ(device().EndQuery(query), kOk);
  // A result of 1 means that the count is not ready yet. The loop asks up to 1000 times without
  // waiting, and if that is not enough the last call waits.
  Result r = 1;
  for (int i = 0; i < 1000 && r == 1; ++i) r = device().GetQueryResult(query, &count, false);
  if (r == 1) r = device().GetQueryResult(query, &count, true);
  EXPECT_EQ(r, kOk);
  EXPECT_EQ(count, 5000u);
  // Set back to 0 to show that a finished query can be read again and writes the count each time.
  count = 0;
  EXPECT_EQ(device().GetQueryResult(query, &count, true), kOk);
  EXPECT_EQ(count, 5000u);
  // The fixture keeps no list of queries, so the test releases this one itself.
  device().Release(query);
}

// Programs from outside get the alpha test and the clip plane (in clip space) through the
// prologue's functions.
TEST_F(DeviceGeometryTest, OutsideProgramsHonourAlphaTestAndClipPlane) {
  VertexDeclaration* decl = MakeDeclaration(
      {El(0, DeclType::Float4, DeclUsage::Position), El(16, DeclType::D3DColor, DeclUsage::Color)});
  ASSERT_NE(decl, nullptr);
  device().SetVertexDeclaration(decl);
  device().SetProgram(MakeProgram("a_color"));
  // The declaration stops after the colour, so these bytes are in the buffer but no attribute
  // reads them.
  const uint8_t none[4] = {};
  device().SetRenderState(RS::AlphaTestEnable, 1);
  // Greater is strict: an alpha of 0x80 against a reference of 0x80 fails and the target stays
  // black. Lowering the reference to 0x7F lets the same quad pass.
  device().SetRenderState(RS::AlphaFunc, U(Cmp::Greater));
  device().SetRenderState(RS::AlphaRef, 0x80);
  DrawFullScreen(0x80FFFFFFu, none);
  EXPECT_EQ(testing::CountPixels(Frame(), ToRgba(kBlack), 0), 800 * 600);
  device().SetRenderState(RS::AlphaRef, 0x7F);
  const float plane[4] = {-1, 0, 0, 0};  // keeps clip x <= 0: the left half
  device().SetClipPlane(0, plane);
  device().SetRenderState(RS::ClipPlaneEnable, 1);
  DrawFullScreen(0x80FFFFFFu, none);
  const Image frame = Frame();
  // Both tests are on for this draw. The alpha test passes everywhere, so the missing half is the
  // work of the clip plane, which leaves columns 0..399.
  EXPECT_EQ(testing::CountPixels(frame, ToRgba(0x80FFFFFFu), 0), 400 * 600);
  EXPECT_EQ(frame.At(399, 300), ToRgba(0x80FFFFFFu));
  EXPECT_EQ(frame.At(400, 300), ToRgba(kBlack));
  SaveIfFailed(frame);
}

// Released buffers and declarations leave the bindings: the draw then fails instead of
// reading freed memory.
TEST_F(DeviceGeometryTest, ReleasedBindingsAreForgotten) {
  const ScreenVertex v[3] = {
      {0, 0, 0.5f, 1, kRed, 0, 0}, {10, 0, 0.5f, 1, kRed, 0, 0}, {0, 10, 0.5f, 1, kRed, 0, 0}};
  // The two buffers are made without the Make helpers because the test releases them itself, and
  // the fixture would release them a second time.
  VertexBuffer* vb = nullptr;
  ASSERT_EQ(device().CreateVertexBuffer(sizeof v, 0, Pool::Managed, &vb), kOk);
  std::memcpy(vb->Lock(), v, sizeof v);
  vb->Unlock();
  IndexBuffer* ib = nullptr;
  ASSERT_EQ(device().CreateIndexBuffer(3, Pool::Managed, &ib), kOk);
  VertexDeclaration* decl = MakeDeclaration({El(0, DeclType::Float4, DeclUsage::PositionT)});
  ASSERT_NE(decl, nullptr);
  device().SetVertexDeclaration(decl);
  device().SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
  device().SetIndices(ib);
  // This draw must succeed first, so that the failures below can be put down to the releases.
  ASSERT_EQ(device().DrawPrimitive(PrimitiveType::TriangleList, 0, 1), kOk);
  device().Release(ib);
  // Only the index buffer is gone at this point. The vertex buffer is still bound, so the failure
  // comes from the index binding.
  EXPECT_EQ(device().DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 3, 0, 1),
            kInvalidCall);
  device().Release(vb);
  EXPECT_EQ(device().DrawPrimitive(PrimitiveType::TriangleList, 0, 1), kInvalidCall);
  // A new buffer (which may get the old GL name) is bound afresh.
  VertexBuffer* again = MakeVertices(v, sizeof v);
  device().SetStreamSource(0, again, 0, sizeof(ScreenVertex));
  // Succeeds with the declaration set earlier, which shows that releasing buffers leaves that
  // binding alone.
  EXPECT_EQ(device().DrawPrimitive(PrimitiveType::TriangleList, 0, 1), kOk);
  // The declaration came from MakeDeclaration and is the only one in the list. Emptying the list
  // keeps TearDown from releasing it again.
  declarations_.clear();
  device().Release(decl);
  EXPECT_EQ(device().DrawPrimitive(PrimitiveType::TriangleList, 0, 1), kInvalidCall);
}

// With four samples per pixel the count is still in pixels.
class DeviceMultisampleTest : public DeviceGeometryTest {
 protected:
  // DeviceTest::SetUp calls this virtual method when it creates the device, so changing the
  // parameters here is enough. Starting from the base parameters keeps the size and format the
  // same.
  PresentParams Params() const override {
    PresentParams params = DeviceGeometryTest::Params();
    params.samples = 4;
    return params;
  }
};

TEST_F(DeviceMultisampleTest, OcclusionQueryCountsPixels) {
  OcclusionQuery* query = nullptr;
  ASSERT_EQ(device().CreateOcclusionQuery(&query), kOk);
  ASSERT_EQ(device().BeginQuery(query), kOk);
  // The quad is 100 * 50 = 5000 pixels. A raw count of samples would be four times that, 20000.
  // The fixture has turned the depth test off, so the whole quad passes.
  DrawScreenQuad(100, 100, 200, 150, kGreen);
  ASSERT_EQ(device().EndQuery(query), kOk);
  uint32_t count = 0;
  EXPECT_EQ(device().GetQueryResult(query, &count, true), kOk);
  EXPECT_EQ(count, 5000u);
  device().Release(query);
}

}  // namespace
}  // namespace kelvo::gfx
