// TRenderDevice: the marker shapes (a shaded sphere, a band of it, a circle) that node
// types draw to show where things are.
#include "render/render_device_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvo::render {
namespace {

// Pi / 180. Band edges and circle steps are kept in degrees and converted just before the
// trigonometry.
constexpr float kDegToRad = 0.017453292f;

// Y is the polar axis and longitude 0 points along +x, so latitude 90 degrees gives (0, 1, 0). The
// result has length 1, which lets the point double as its own surface normal when it is shaded.
math::Vec3 SpherePoint(float latitude, float longitude) {
  const float c = std::cos(latitude);
  return {c * std::cos(longitude), std::sin(latitude), c * std::sin(longitude)};
}

void PushVertex(std::vector<ShapeVertex>* out, math::Vec3 p) {
  out->push_back({p.x, p.y, p.z, SphereShade(p)});
}

// Adds ten quads of two triangles each, 60 vertices, with both triangles sharing the p10-p01
// diagonal. At a pole one edge of the quad shrinks to a point and one of its triangles has
// practically no area. It is still emitted, so each band has the same vertex count.
void AppendBand(float lat0, float lat1, std::vector<ShapeVertex>* out) {
  const float step = 2.0f * 3.14159265f / kSphereSegments;
  for (int s = 0; s < kSphereSegments; ++s) {
    const float lon0 = step * static_cast<float>(s);
    const float lon1 = step * static_cast<float>(s + 1);
    const math::Vec3 p00 = SpherePoint(lat0, lon0), p10 = SpherePoint(lat1, lon0);
    const math::Vec3 p01 = SpherePoint(lat0, lon1), p11 = SpherePoint(lat1, lon1);
    for (math::Vec3 p : {p00, p10, p01, p01, p10, p11}) PushVertex(out, p);
  }
}

// The plane number names the coordinate that stays zero. Anything other than 0 or 1 is treated as
// 2 here; DrawCircle rejects numbers outside 0..2 beforehand.
math::Vec3 CirclePoint(int plane, float angle, float radius) {
  const float a = radius * std::cos(angle);
  const float b = radius * std::sin(angle);
  if (plane == 0) return {0, a, b};
  if (plane == 1) return {a, 0, b};
  return {a, b, 0};
}

// Writes all the vertices or none. An empty list, a missing buffer or too much data returns false
// before the lock, so the copy cannot run past the end, and the drawing methods skip their draw on
// false.
bool WriteBuffer(gfx::VertexBuffer* buffer, const std::vector<ShapeVertex>& vertices) {
  const size_t bytes = vertices.size() * sizeof(ShapeVertex);
  if (!buffer || bytes == 0 || bytes > buffer->size()) return false;
  void* dest = buffer->Lock();
  if (!dest) return false;
  std::memcpy(dest, vertices.data(), bytes);
  buffer->Unlock();
  return true;
}

}  // namespace

uint32_t SphereShade(math::Vec3 p) {
  // Points facing away from the light have a sum of zero or less and get 0.5 * 250 = 125. The
  // point facing it directly has a sum of about 1.732, giving (0.866 + 1) / 2 * 250, or 233.
  const float level = (std::max(0.0f, (p.x + p.y + p.z) / 2.0f) + 1.0f) / 2.0f * 250.0f;
  // Unit-sphere points stay within 125..233. The clamp keeps a longer vector from spilling into
  // the neighbouring colour byte.
  const auto v = static_cast<uint32_t>(std::clamp(level, 0.0f, 255.0f));
  return v << 16 | v << 8 | v;
}

std::vector<ShapeVertex> BuildSphereTriangles(float lower_degrees, float upper_degrees) {
  std::vector<ShapeVertex> out;
  const float lower = std::clamp(lower_degrees, -90.0f, 90.0f);
  const float upper = std::clamp(upper_degrees, -90.0f, 90.0f);
  for (int band = 0; band < kSphereBands; ++band) {
    const float edge0 = -90.0f + 20.0f * static_cast<float>(band);
    const float lat0 = std::max(edge0, lower);
    const float lat1 = std::min(edge0 + 20.0f, upper);
    // Drops bands outside the range, and yields an empty list when upper is not above lower. For
    // 0..30 degrees, band 4 is cut to 0..10, band 5 keeps 10..30 and band 6 is empty, leaving 120
    // vertices.
    if (lat1 <= lat0) continue;
    AppendBand(lat0 * kDegToRad, lat1 * kDegToRad, &out);
  }
  return out;
}

std::vector<ShapeVertex> BuildCircleLines(math::Vec3 centre, float radius, int plane,
                                          math::Vec3 eye, uint32_t near_colour, uint32_t far_colour,
                                          bool depth_test) {
  std::vector<ShapeVertex> out;
  const float step = 10.0f * kDegToRad;
  // Squared distances suffice because they are only compared with each other, which saves the
  // square roots.
  const float centre_distance = math::LengthSq(centre - eye);
  for (int s = 0; s < kCircleSegments; ++s) {
    const math::Vec3 a = centre + CirclePoint(plane, step * static_cast<float>(s), radius);
    const math::Vec3 b = centre + CirclePoint(plane, step * static_cast<float>(s + 1), radius);
    const math::Vec3 middle = (a + b) * 0.5f;
    // Without depth_test the whole circle takes the near colour. A segment exactly as far away as
    // the centre counts as far.
    const bool is_near = !depth_test || math::LengthSq(middle - eye) < centre_distance;
    const uint32_t colour = is_near ? near_colour : far_colour;
    out.push_back({a.x, a.y, a.z, colour});
    out.push_back({b.x, b.y, b.z, colour});
  }
  return out;
}

// ---- buffers ----------------------------------------------------------------------------------

void TRenderDevice::CreateShapes() {
  // Makes a repeated call harmless: the previous buffers are released before their pointers are
  // replaced.
  ReleaseShapes();
  shapes_ = std::make_unique<Shapes>();
  const uint32_t stride = sizeof(ShapeVertex);
  // The results can go unchecked because CreateVertexBuffer sets its out pointer to null before
  // anything can fail, and WriteBuffer and DrawShapeBuffer both turn a null buffer away.
  CreateVertexBuffer(&shapes_->sphere, kShapeFvf, kSphereVertices, stride);
  // Each partial buffer has room for a full sphere of 9 * 10 * 6 = 540 vertices, so any latitude
  // range fits.
  CreateVertexBuffer(&shapes_->partial[0], kShapeFvf, kSphereVertices, stride);
  CreateVertexBuffer(&shapes_->partial[1], kShapeFvf, kSphereVertices, stride);
  // 1280 / 16 gives room for 80 vertices; the 36 segments of a circle use 72 of them.
  CreateVertexBuffer(&shapes_->circle, kShapeFvf, kCircleBytes / stride, stride);
  CreateVertexBuffer(&shapes_->small, kShapeFvf, kSmallBytes / stride, stride);
  // Only the full sphere is fixed and filled once. The partial and circle buffers are rewritten
  // for each draw.
  WriteBuffer(shapes_->sphere, BuildSphereTriangles(-90.0f, 90.0f));
}

void TRenderDevice::ReleaseShapes() {
  if (!shapes_) return;
  // Without a device the pointers are just dropped. Resetting shapes_ afterwards is what makes the
  // Draw methods return early.
  if (device_) {
    for (gfx::VertexBuffer* b : {shapes_->sphere, shapes_->partial[0], shapes_->partial[1],
                                 shapes_->circle, shapes_->small}) {
      device_->Release(b);
    }
  }
  shapes_.reset();
}

// ---- drawing ----------------------------------------------------------------------------------

namespace {

// Colour and alpha get the same operation and arguments, so an alpha setting from earlier drawing
// cannot linger.
void SetStage0(gfx::Device* device, uint32_t colour_op, uint32_t arg1, uint32_t arg2) {
  using gfx::TSS;
  device->SetTextureStageState(0, TSS::ColorOp, colour_op);
  device->SetTextureStageState(0, TSS::ColorArg1, arg1);
  device->SetTextureStageState(0, TSS::ColorArg2, arg2);
  device->SetTextureStageState(0, TSS::AlphaOp, colour_op);
  device->SetTextureStageState(0, TSS::AlphaArg1, arg1);
  device->SetTextureStageState(0, TSS::AlphaArg2, arg2);
}

void RestoreStage0(gfx::Device* device) {
  SetStage0(device, gfx::StateWord(gfx::TOP::Modulate), gfx::TA::Texture, gfx::TA::Diffuse);
}

void SetBlend(gfx::Device* device, gfx::Blend src, gfx::Blend dest) {
  device->SetRenderState(gfx::RS::SrcBlend, static_cast<uint32_t>(src));
  device->SetRenderState(gfx::RS::DestBlend, static_cast<uint32_t>(dest));
}

}  // namespace

void TRenderDevice::DrawShapeBuffer(gfx::VertexBuffer* buffer, gfx::PrimitiveType type,
                                    uint32_t count, const math::Matrix& world, uint32_t colour) {
  if (!device_ || !buffer || count == 0) return;
  // A copy, taken before SetWorld replaces the matrix, so that the caller's transform can be put
  // back at the end.
  const math::Matrix previous_world = world_;
  SetWorld(world);
  device_->SetRenderState(gfx::RS::TextureFactor, colour);
  SetBlend(device_.get(), gfx::Blend::SrcAlpha, gfx::Blend::InvSrcAlpha);
  // SelectArg1 passes the texture factor through for colour and alpha alike, so the alpha in
  // colour drives the blend set above. The second argument has no effect with this operation.
  SetStage0(device_.get(), gfx::StateWord(gfx::TOP::SelectArg1), gfx::TA::TFactor,
            gfx::TA::Diffuse);
  SetStream(0, buffer, kShapeFvf, sizeof(ShapeVertex));
  device_->DrawPrimitive(type, 0, count);
  // The blend left behind is a fixed additive one, not the mode that was active on entry.
  SetBlend(device_.get(), gfx::Blend::SrcAlpha, gfx::Blend::One);
  RestoreStage0(device_.get());
  SetWorld(previous_world);
}

void TRenderDevice::DrawSphere(math::Vec3 centre, float radius, uint32_t colour) {
  if (!shapes_) return;
  // Vectors multiply from the left, so the scaling applies first. The other way round the centre
  // would be scaled as well: centre x 10 with radius 2 would land at 20.
  const math::Matrix world = math::MatrixScaling(radius, radius, radius) *
                             math::MatrixTranslation(centre.x, centre.y, centre.z);
  DrawShapeBuffer(shapes_->sphere, gfx::PrimitiveType::TriangleList, kSphereVertices / 3, world,
                  colour);
}

void TRenderDevice::DrawSphereGrid(math::Vec3 centre, float radius, uint32_t colour,
                                   float lower_angle, float upper_angle,
                                   const math::Matrix& world) {
  if (!shapes_) return;
  const std::vector<ShapeVertex> vertices = BuildSphereTriangles(lower_angle, upper_angle);
  // Two buffers taken in turn, so a rewrite never waits on the previous draw.
  gfx::VertexBuffer* buffer = shapes_->partial[shapes_->next_partial];
  // Flips between 0 and 1, even when the write below then fails.
  shapes_->next_partial ^= 1;
  if (!WriteBuffer(buffer, vertices)) return;
  const math::Matrix placed = math::MatrixScaling(radius, radius, radius) *
                              math::MatrixTranslation(centre.x, centre.y, centre.z) * world;
  // The count comes from the vertices just built, since the rest of the buffer may hold data from
  // an earlier, wider range.
  DrawShapeBuffer(buffer, gfx::PrimitiveType::TriangleList,
                  static_cast<uint32_t>(vertices.size() / 3), placed, colour);
}

void TRenderDevice::DrawCircle(math::Vec3 centre, float radius, int plane, uint32_t near_colour,
                               uint32_t far_colour, bool depth_test) {
  if (!device_ || !shapes_ || plane < 0 || plane > 2) return;
  // With row vectors, the fourth row of the inverse view matrix is the camera's position in world
  // space.
  const math::Vec3 eye{inverse_view_.m[3][0], inverse_view_.m[3][1], inverse_view_.m[3][2]};
  const std::vector<ShapeVertex> lines =
      BuildCircleLines(centre, 0.7f * radius, plane, eye, near_colour, far_colour, depth_test);
  // Done before any state changes, so this early return has nothing to restore.
  if (!WriteBuffer(shapes_->circle, lines)) return;
  // The preset value is what gets restored if the device does not supply the current one.
  uint32_t z_func = gfx::StateWord(gfx::Cmp::LessEqual);
  device_->GetRenderState(gfx::RS::ZFunc, &z_func);
  // The circle shows through whatever covers it. depth_test therefore affects only the choice of
  // near and far colour, not visibility.
  device_->SetRenderState(gfx::RS::ZFunc, gfx::Cmp::Always);
  const math::Matrix previous_world = world_;
  // The line points are already in world space, so a leftover world matrix would move them a
  // second time.
  SetWorld(math::MatrixIdentity());
  // Unlike the spheres, the circle takes its colour from the vertices, because it can change from
  // segment to segment.
  SetStage0(device_.get(), gfx::StateWord(gfx::TOP::SelectArg1), gfx::TA::Diffuse,
            gfx::TA::Diffuse);
  SetStream(0, shapes_->circle, kShapeFvf, sizeof(ShapeVertex));
  device_->DrawPrimitive(gfx::PrimitiveType::LineList, 0, kCircleSegments);
  RestoreStage0(device_.get());
  SetWorld(previous_world);
  device_->SetRenderState(gfx::RS::ZFunc, z_func);
}

}  // namespace kelvo::render
