#pragma once
// Double-precision transforms for reading glTF: column vectors and column-major 4x4
// matrices as glTF writes them (p' = M p, translation in the last column). Conversion to
// the engine's frame and conventions happens once, at the end (import_frame.h).

#include <array>
#include <cmath>

namespace kelvo::meshio::gltf {

struct V3 {
  double x = 0, y = 0, z = 0;
};

inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(V3 a) { return std::sqrt(Dot(a, a)); }

// (x, y, z, w), w the real part.
struct Q {
  double x = 0, y = 0, z = 0, w = 1;
};

Q Normalized(Q q);
// The shorter arc from a to b at t.
Q Slerp(Q a, Q b, double t);

struct M4 {
  std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // column-major
  double& operator()(int row, int col) { return m[static_cast<size_t>(col * 4 + row)]; }
  double operator()(int row, int col) const { return m[static_cast<size_t>(col * 4 + row)]; }
};

M4 operator*(const M4& a, const M4& b);
V3 TransformPoint(const M4& m, V3 p);
V3 TransformDirection(const M4& m, V3 d);
// False (and identity) when the matrix is singular or not finite.
bool Inverse(const M4& m, M4* out);
M4 Compose(V3 translation, Q rotation, V3 scale);

// A matrix split into translation, rotation and scale (positive scale; a mirroring
// matrix gives a negative x scale). False when the matrix is singular.
struct Rigid {
  V3 translation;
  Q rotation;
  V3 scale{1, 1, 1};
};
bool Decompose(const M4& m, Rigid* out);

bool Finite(const M4& m);

}  // namespace kelvo::meshio::gltf
