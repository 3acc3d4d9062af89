// Three-float vectors: positions (Coord) and element sizes (Size).
#pragma once

#include <cmath>
#include <ostream>

namespace mrv {

// Plain value arithmetic on three floats, component by component; since both aliases name this one
// type, the compiler accepts a size where a position is expected.
struct Vec3f {
  float x = 0.f, y = 0.f, z = 0.f;

  constexpr Vec3f() = default;
  // Two arguments leave z at 0, so Vec3f(3, 4) lies in the z = 0 plane.
  constexpr Vec3f(float x_, float y_, float z_ = 0.f) : x(x_), y(y_), z(z_) {}

  // Every index above 1 selects z; there is no range check.
  float &operator[](unsigned i) { return i == 0 ? x : (i == 1 ? y : z); }
  float operator[](unsigned i) const { return i == 0 ? x : (i == 1 ? y : z); }

  float getX() const { return x; }
  float getY() const { return y; }
  float getZ() const { return z; }
  float getW() const { return x; }
  float getH() const { return y; }
  float getD() const { return z; }

  Vec3f operator+(const Vec3f &o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3f operator-(const Vec3f &o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3f operator*(float f) const { return {x * f, y * f, z * f}; }
  // A zero divisor is not caught: components become infinite or NaN, which isFinite() detects.
  Vec3f operator/(float f) const { return {x / f, y / f, z / f}; }
  Vec3f &operator+=(const Vec3f &o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vec3f &operator*=(float f) { x *= f; y *= f; z *= f; return *this; }
  // Exact comparison without tolerance: a NaN component makes a vector unequal even to itself.
  bool operator==(const Vec3f &o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const Vec3f &o) const { return !(*this == o); }

  float norm() const { return std::sqrt(x * x + y * y + z * z); }
  bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

using Coord = Vec3f;
using Size = Vec3f;

inline std::ostream &operator<<(std::ostream &os, const Vec3f &v) {
  return os << '(' << v.x << ',' << v.y << ',' << v.z << ')';
}

} // namespace mrv
