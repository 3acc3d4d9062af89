// An RGBA colour of four unsigned bytes, the host's colour value type.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>

namespace mrv {

// Keeps the channels in one array in the order red, green, blue, alpha, so data() gives four
// consecutive bytes and both comparisons include alpha. The default is opaque black, and alpha is
// 255 unless given. The index operators do not check their argument, which must be 0 to 3.
class Color {
public:
  constexpr Color() : c{{0, 0, 0, 255}} {}
  constexpr Color(unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255) : c{{r, g, b, a}} {}

  unsigned char getR() const { return c[0]; }
  unsigned char getG() const { return c[1]; }
  unsigned char getB() const { return c[2]; }
  unsigned char getA() const { return c[3]; }
  void setR(unsigned char v) { c[0] = v; }
  void setG(unsigned char v) { c[1] = v; }
  void setB(unsigned char v) { c[2] = v; }
  void setA(unsigned char v) { c[3] = v; }

  unsigned char &operator[](unsigned i) { return c[i]; }
  unsigned char operator[](unsigned i) const { return c[i]; }
  const unsigned char *data() const { return c.data(); }

  bool operator==(const Color &o) const { return c == o.c; }
  bool operator!=(const Color &o) const { return c != o.c; }

private:
  std::array<unsigned char, 4> c;
};

inline std::ostream &operator<<(std::ostream &os, const Color &col) {
  // Without the casts the stream would write the bytes as characters.
  return os << '(' << int(col.getR()) << ',' << int(col.getG()) << ',' << int(col.getB()) << ','
            << int(col.getA()) << ')';
}

} // namespace mrv
