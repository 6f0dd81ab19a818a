// Column-vector transforms in double precision.
#include "kelvo-mesh/gltf/xform.h"

namespace kelvo::meshio::gltf {

// Supplies the quaternion and matrix arithmetic for reading glTF. The functions share no state:
// results depend on the arguments alone. Compose and Decompose are counterparts, one building a
// matrix from translation, rotation and scale and the other taking it apart, and both pass the
// rotation through Normalized, which answers a zero or non-finite quaternion with the identity.
// Inverse and Decompose report unusable matrices by returning false, so callers have to look at
// the result.
Q Normalized(Q q) {
  const double len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(len > 0) || !std::isfinite(len)) return {};
  return {q.x / len, q.y / len, q.z / len, q.w / len};
}

Q Slerp(Q a, Q b, double t) {
  a = Normalized(a);
  b = Normalized(b);
  double d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // A quaternion and its negative are the same rotation; flipping b when the dot product is
  // negative picks the shorter way round.
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  double ka = 1 - t, kb = t;
  // For nearly equal rotations sin(angle) approaches zero and the division would lose all
  // precision, so the weights stay linear and the final Normalized restores unit length. This also
  // keeps acos from seeing a value rounded above 1.
  if (d < 0.9999) {
    const double angle = std::acos(d);
    const double s = std::sin(angle);
    ka = std::sin((1 - t) * angle) / s;
    kb = std::sin(t * angle) / s;
  }
  return Normalized({a.x * ka + b.x * kb, a.y * ka + b.y * kb, a.z * ka + b.z * kb,
                     a.w * ka + b.w * kb});
}

// With column vectors, a * b applies b first and then a.
M4 operator*(const M4& a, const M4& b) {
  M4 r;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a(row, k) * b(k, col);
      r(row, col) = s;
    }
  }
  return r;
}

V3 TransformPoint(const M4& m, V3 p) {
  return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
          m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
          m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3)};
}

// Leaves out the translation column, as a direction has no position. The length is not restored,
// so a scaling matrix changes it.
V3 TransformDirection(const M4& m, V3 d) {
  return {m(0, 0) * d.x + m(0, 1) * d.y + m(0, 2) * d.z,
          m(1, 0) * d.x + m(1, 1) * d.y + m(1, 2) * d.z,
          m(2, 0) * d.x + m(2, 1) * d.y + m(2, 2) * d.z};
}

bool Finite(const M4& m) {
  for (double v : m.m) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

bool Inverse(const M4& m, M4* out) {
  // Gauss-Jordan with partial pivoting on [m | I].
  double a[4][8];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      a[r][c] = m(r, c);
      a[r][c + 4] = r == c ? 1 : 0;
    }
  }
  *out = M4{};
  if (!Finite(m)) return false;
  for (int c = 0; c < 4; ++c) {
    // A zero on the diagonal does not make a matrix singular: one that swaps x and y has 0 at (0,
    // 0), and taking the largest entry in the column finds the usable row.
    int pivot = c;
    for (int r = c + 1; r < 4; ++r) {
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    }
    // The threshold refuses only pivots that are practically zero, so very small scales still
    // invert. A result that overflows is caught by the Finite check at the end.
    if (std::fabs(a[pivot][c]) < 1e-300) return false;
    if (pivot != c) {
      for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
    }
    const double inv = 1 / a[c][c];
    for (int k = 0; k < 8; ++k) a[c][k] *= inv;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      if (f == 0) continue;
      for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
    }
  }
  M4 r;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) r(row, col) = a[row][col + 4];
  }
  if (!Finite(r)) return false;
  *out = r;
  return true;
}

M4 Compose(V3 t, Q q, V3 s) {
  q = Normalized(q);
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  M4 m;
  // Each rotation column is multiplied by its own axis's scale, so scale acts first, then
  // rotation, then translation. The bottom row keeps M4's default 0, 0, 0, 1.
  m(0, 0) = (1 - 2 * (y * y + z * z)) * s.x;
  m(1, 0) = (2 * (x * y + z * w)) * s.x;
  m(2, 0) = (2 * (x * z - y * w)) * s.x;
  m(0, 1) = (2 * (x * y - z * w)) * s.y;
  m(1, 1) = (1 - 2 * (x * x + z * z)) * s.y;
  m(2, 1) = (2 * (y * z + x * w)) * s.y;
  m(0, 2) = (2 * (x * z + y * w)) * s.z;
  m(1, 2) = (2 * (y * z - x * w)) * s.z;
  m(2, 2) = (1 - 2 * (x * x + y * y)) * s.z;
  m(0, 3) = t.x;
  m(1, 3) = t.y;
  m(2, 3) = t.z;
  return m;
}

bool Decompose(const M4& m, Rigid* out) {
  *out = Rigid{};
  if (!Finite(m)) return false;
  out->translation = {m(0, 3), m(1, 3), m(2, 3)};
  V3 axis[3];
  for (int c = 0; c < 3; ++c) axis[c] = {m(0, c), m(1, c), m(2, c)};
  double s[3] = {Length(axis[0]), Length(axis[1]), Length(axis[2])};
  if (!(s[0] > 1e-12 && s[1] > 1e-12 && s[2] > 1e-12)) return false;
  // A negative determinant means mirroring, which no quaternion can express. Moving the sign into
  // the x scale flips that axis back in the division below: diag(-1, 1, 1) gives scale (-1, 1, 1)
  // and no rotation.
  if (Dot(Cross(axis[0], axis[1]), axis[2]) < 0) s[0] = -s[0];
  double r[3][3];
  for (int c = 0; c < 3; ++c) {
    const V3 a = axis[c] * (1 / s[c]);
    r[0][c] = a.x;
    r[1][c] = a.y;
    r[2][c] = a.z;
  }
  Q q;
  const double trace = r[0][0] + r[1][1] + r[2][2];
  // The branches keep the square root away from zero. A half turn about x has the diagonal 1, -1,
  // -1 and trace -1, so the next branch takes it: k = 2 * sqrt(4) = 4, x = 1 and w = 0.
  if (trace > 0) {
    const double k = 0.5 / std::sqrt(trace + 1);
    q = {(r[2][1] - r[1][2]) * k, (r[0][2] - r[2][0]) * k, (r[1][0] - r[0][1]) * k, 0.25 / k};
  } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    const double k = 2 * std::sqrt(1 + r[0][0] - r[1][1] - r[2][2]);
    q = {0.25 * k, (r[0][1] + r[1][0]) / k, (r[0][2] + r[2][0]) / k, (r[2][1] - r[1][2]) / k};
  } else if (r[1][1] > r[2][2]) {
    const double k = 2 * std::sqrt(1 + r[1][1] - r[0][0] - r[2][2]);
    q = {(r[0][1] + r[1][0]) / k, 0.25 * k, (r[1][2] + r[2][1]) / k, (r[0][2] - r[2][0]) / k};
  } else {
    const double k = 2 * std::sqrt(1 + r[2][2] - r[0][0] - r[1][1]);
    q = {(r[0][2] + r[2][0]) / k, (r[1][2] + r[2][1]) / k, 0.25 * k, (r[1][0] - r[0][1]) / k};
  }
  out->rotation = Normalized(q);
  out->scale = {s[0], s[1], s[2]};
  return true;
}

}  // namespace kelvo::meshio::gltf
