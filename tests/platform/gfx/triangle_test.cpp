// One triangle drawn with a minimal GLSL 4.50 program; covered pixels are checked against
// the triangle's own geometry worked out on the CPU.
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "platform/gfx/back_buffer.h"
#include "platform/gfx/render_fixture.h"

namespace kelvo::gfx {
namespace {

using testing::RenderTest;

struct Vec2 {
  double x, y;
};

constexpr const char* kVertexShader = R"(#version 450 core
uniform vec2 corners[3];
void main() { gl_Position = vec4(corners[gl_VertexID], 0.5, 1.0); }
)";

constexpr const char* kFragmentShader = R"(#version 450 core
out vec4 color;
void main() { color = vec4(1.0, 1.0, 1.0, 1.0); }
)";

GLuint CompileShader(GLenum kind, const char* source, std::string* log) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char text[1024] = {};
    glGetShaderInfoLog(shader, sizeof text, nullptr, text);
    *log += text;
  }
  return shader;
}

// Owns the program and the empty vertex array core GL needs for attribute-less draws.
class FlatTriangle {
 public:
  FlatTriangle() {
    const GLuint vs = CompileShader(GL_VERTEX_SHADER, kVertexShader, &log_);
    const GLuint fs = CompileShader(GL_FRAGMENT_SHADER, kFragmentShader, &log_);
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) log_ += "link failed";
    glCreateVertexArrays(1, &vao_);
  }
  ~FlatTriangle() {
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(program_);
  }
  FlatTriangle(const FlatTriangle&) = delete;
  FlatTriangle& operator=(const FlatTriangle&) = delete;

  const std::string& log() const { return log_; }

  void Draw(const std::array<Vec2, 3>& ndc) const {
    float corners[6];
    for (int i = 0; i < 3; ++i) {
      corners[2 * i] = static_cast<float>(ndc[i].x);
      corners[2 * i + 1] = static_cast<float>(ndc[i].y);
    }
    glUseProgram(program_);
    glUniform2fv(glGetUniformLocation(program_, "corners"), 3, corners);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glUseProgram(0);
  }

 private:
  std::string log_;
  GLuint program_ = 0;
  GLuint vao_ = 0;
};

// Direct3D's mapping: x from the left, y from the top (NDC y = +1 is row 0).
Vec2 ToPixels(Vec2 ndc, int width, int height) {
  return {(ndc.x + 1.0) * 0.5 * width, (1.0 - ndc.y) * 0.5 * height};
}

// Signed distance of p from each edge, positive inside whatever the winding; the smallest.
double InsideDistance(const std::array<Vec2, 3>& t, Vec2 p) {
  const double area2 =
      (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
  const double sign = area2 > 0 ? 1.0 : -1.0;
  double nearest = 1e9;
  for (int i = 0; i < 3; ++i) {
    const Vec2 a = t[i], b = t[(i + 1) % 3];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    nearest = std::min(nearest, sign * cross / len);
  }
  return nearest;
}

struct Coverage {
  int covered = 0;    // white pixels read back
  int misplaced = 0;  // pixels clearly inside but not covered, or clearly outside but covered
  double area = 0;    // the triangle's area in pixels
  double perimeter = 0;
};

Coverage Measure(const Image& image, const std::array<Vec2, 3>& ndc) {
  std::array<Vec2, 3> px;
  for (int i = 0; i < 3; ++i) px[i] = ToPixels(ndc[i], image.width(), image.height());
  Coverage c;
  c.area = std::abs((px[1].x - px[0].x) * (px[2].y - px[0].y) -
                    (px[2].x - px[0].x) * (px[1].y - px[0].y)) /
           2.0;
  for (int i = 0; i < 3; ++i) {
    c.perimeter += std::hypot(px[(i + 1) % 3].x - px[i].x, px[(i + 1) % 3].y - px[i].y);
  }
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const bool white = image.At(x, y).r == 255;
      c.covered += white;
      const double d = InsideDistance(px, {x + 0.5, y + 0.5});
      // Within a pixel of an edge either answer is right.
      if ((d > 1.0 && !white) || (d < -1.0 && white)) ++c.misplaced;
    }
  }
  return c;
}

TEST_F(RenderTest, TriangleCoversThePixelsItsGeometrySays) {
  std::string error;
  auto buffer = BackBuffer::Create(96, 64, 0, &error);
  ASSERT_NE(buffer, nullptr) << error;
  FlatTriangle triangle;
  ASSERT_TRUE(triangle.log().empty()) << triangle.log();

  // Irregular, upper-left heavy, so a flipped or mirrored picture cannot pass.
  const std::array<std::array<Vec2, 3>, 2> shapes = {{
      {{{-0.9, 0.95}, {0.7, 0.4}, {-0.4, -0.3}}},
      {{{0.2, -0.9}, {0.95, -0.1}, {0.5, 0.6}}},  // the other winding
  }};
  for (size_t i = 0; i < shapes.size(); ++i) {
    const auto& ndc = shapes[i];
    buffer->Bind();
    buffer->Clear(kClearColor | kClearDepth, {0, 0, 0, 255});
    triangle.Draw(ndc);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const Image image = buffer->ReadPixels();
    const Coverage c = Measure(image, ndc);
    EXPECT_EQ(c.misplaced, 0);
    EXPECT_NEAR(c.covered, c.area, c.perimeter) << "area " << c.area;
    EXPECT_GT(c.covered, 0);
    SaveIfFailed(image, "shape" + std::to_string(i));
  }
}

TEST_F(RenderTest, MultisampledEdgesResolveToPartialCoverage) {
  std::string error;
  auto buffer = BackBuffer::Create(64, 64, 4, &error);
  ASSERT_NE(buffer, nullptr) << error;
  FlatTriangle triangle;
  ASSERT_TRUE(triangle.log().empty()) << triangle.log();
  const std::array<Vec2, 3> ndc = {{{-0.8, 0.7}, {0.9, 0.3}, {-0.2, -0.85}}};
  buffer->Bind();
  buffer->Clear(kClearColor, {0, 0, 0, 255});
  triangle.Draw(ndc);
  const Image image = buffer->ReadPixels();
  const Coverage c = Measure(image, ndc);
  EXPECT_EQ(c.misplaced, 0);
  int partial = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const uint8_t v = image.At(x, y).r;
      partial += v > 0 && v < 255;
    }
  }
  // Most edge pixels are partly covered; a single-sample picture would have none.
  EXPECT_GT(partial, c.perimeter / 2) << "perimeter " << c.perimeter;
  EXPECT_LT(partial, c.perimeter * 2);
  SaveIfFailed(image);
}

}  // namespace
}  // namespace kelvo::gfx
