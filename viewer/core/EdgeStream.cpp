/*
 * Streams edges from a CSV or a NumPy array as chunks of parallel double columns. The constructor
 * settles the format by file extension, checks the header and leaves the file at the first edge;
 * next() then hands each call to the CSV or the binary reader, and both carry on from the current
 * file position. That position, rows_ and line_ are shared state, so rewind() resets them
 * together.
 */
#include "core/EdgeStream.h"
#include "core/GraphLoadError.h"
#include "core/ReaderSupport.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <regex>

namespace splat {

using detail::fail;

namespace {

// Bounds the memory one CSV record can take, as in a file that holds no line breaks at all.
constexpr std::size_t kMaxLine = 1 << 20;

// The result is a view into s. A carriage return is dropped at the end only, where CRLF files
// leave one once the newline is gone.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '"')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '"' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The views point into line and hold only while it is unchanged. An empty line gives one empty
// field, and a comma at the end adds one: "1,2," gives three.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    out.push_back(trimmed(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

// A number as C++ reads it, nan and inf included (they are skipped later, and counted).
bool number(std::string_view s, double &v) {
  // from_chars accepts no leading plus sign. It must also consume the whole field, so 1.5x is
  // refused, as is a value beyond the range of a double.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

std::string lowered(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, which a plain char above 0x7F can be, hence the
  // unsigned parameter.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

} // namespace

// Clearing vectors keeps their capacity, so a chunk passed to next() again and again settles at
// one allocation per column.
void EdgeChunk::clear() {
  x0.clear();
  y0.clear();
  x1.clear();
  y1.clear();
  weight.clear();
}

bool EdgeStream::recognises(const QString &path) {
  if (path.endsWith(QLatin1String(".npy"), Qt::CaseInsensitive)) return true;
  std::FILE *f = std::fopen(QFile::encodeName(path).constData(), "rb");
  if (!f) return false;
  // A CSV header is judged by these 4096 bytes alone; column names beyond them are not seen.
  char head[4096];
  const std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  std::string_view first(head, n);
  first = first.substr(0, first.find('\n'));
  int found = 0;
  for (std::string_view name : fields(first)) {
    const std::string l = lowered(name);
    found += l == "x0" || l == "y0" || l == "x1" || l == "y1";
  }
  return found == 4;
}

EdgeStream::EdgeStream(const QString &path) : path_(path), context_(detail::fileContext(path)) {
  detail::checkReadableFile(path, context_);
  file_ = std::fopen(QFile::encodeName(path).constData(), "rb");
  if (!file_) fail(context_, std::strerror(errno));
  size_ = std::uint64_t(QFileInfo(path).size());
  npy_ = path.endsWith(QLatin1String(".npy"), Qt::CaseInsensitive);
  if (npy_) {
    char magic[10];
    if (std::fread(magic, 1, 10, file_) != 10 || std::memcmp(magic, "\x93NUMPY", 6) != 0)
      fail(context_, "not a NumPy .npy file");
    // Version 1 stores the header length in two bytes, low byte first, versions 2 and 3 in four,
    // so the header text starts at byte 10 or 12. Bytes 0x76 0x00 give 118, and the data then
    // starts at 10 + 118 = 128. The unsigned casts keep bytes above 0x7F from being sign-extended.
    std::uint32_t headerLen = 0;
    std::uint64_t start = 10;
    if (magic[6] == 1) {
      headerLen = std::uint8_t(magic[8]) | std::uint32_t(std::uint8_t(magic[9])) << 8;
    } else if (magic[6] == 2 || magic[6] == 3) {
      char more[2];
      if (std::fread(more, 1, 2, file_) != 2) fail(context_, "truncated .npy header");
      headerLen = std::uint8_t(magic[8]) | std::uint32_t(std::uint8_t(magic[9])) << 8 |
                  std::uint32_t(std::uint8_t(more[0])) << 16 | std::uint32_t(std::uint8_t(more[1])) << 24;
      start = 12;
    } else {
      fail(context_, "unknown .npy version " + std::to_string(int(magic[6])));
    }
    // Checked before the string is allocated, since the length comes straight from the file.
    if (headerLen > 65536) fail(context_, ".npy header longer than 64 KiB");
    std::string header(headerLen, '\0');
    if (std::fread(header.data(), 1, headerLen, file_) != headerLen) fail(context_, "truncated .npy header");
    std::smatch m;
    // Integer types match as well, so that the check below can name them in its message.
    if (!std::regex_search(header, m, std::regex(R"('descr'\s*:\s*'([<>|=]?)([fi])(\d+)')")))
      fail(context_, ".npy header without a dtype");
    const std::string order = m[1], kind = m[2], bytes = m[3];
    if (kind != "f" || (bytes != "4" && bytes != "8") || order == ">")
      fail(context_, "expected little-endian float32 or float64 values, not " + order + kind + bytes);
    npyItem_ = bytes == "4" ? 4 : 8;
    // nextNpy needs the values of one row side by side, which Fortran order does not give.
    if (std::regex_search(header, m, std::regex(R"('fortran_order'\s*:\s*True)")))
      fail(context_, "Fortran-ordered arrays are not read; save the array in C order");
    if (!std::regex_search(header, m, std::regex(R"('shape'\s*:\s*\(\s*(\d+)\s*,\s*(\d+)\s*,?\s*\))")))
      fail(context_, "expected an array of shape (N, 4) or (N, 5)");
    npyRows_ = std::stoull(m[1]);
    npyColumns_ = std::stoi(m[2]);
    if (npyColumns_ != 4 && npyColumns_ != 5)
      fail(context_, "expected 4 columns (x0, y0, x1, y1) or 5 (and a weight), not " + std::to_string(npyColumns_));
    dataStart_ = start + headerLen;
    // A longer file passes, and its tail is not read. For 1000 rows of 5 float32 values, 20000
    // bytes must follow the header.
    if (size_ < dataStart_ + npyRows_ * std::uint64_t(npyColumns_) * std::uint64_t(npyItem_))
      fail(context_, "the file is shorter than its shape says (" + std::to_string(npyRows_) + " rows)");
    return;
  }
  std::string header;
  if (!readLine(header)) fail(context_, "file is empty");
  const std::vector<std::string_view> names = fields(header);
  columns_ = int(names.size());
  const char *wanted[4] = {"x0", "y0", "x1", "y1"};
  for (int i = 0; i < columns_; ++i) {
    const std::string l = lowered(names[size_t(i)]);
    // When the header repeats a name, its first column wins.
    for (int k = 0; k < 4; ++k)
      if (l == wanted[k] && xy_[k] < 0) xy_[k] = i;
    if ((l == "weight" || l == "w") && weightColumn_ < 0) weightColumn_ = i;
  }
  for (int k = 0; k < 4; ++k)
    if (xy_[k] < 0) fail(detail::lineContext(context_, 1), std::string("no column ") + wanted[k] + " in the header");
  // readLine has consumed exactly the header line, so this is the offset of the first record.
  dataStart_ = std::uint64_t(std::ftell(file_));
}

EdgeStream::~EdgeStream() {
  if (file_) std::fclose(file_);
}

void EdgeStream::rewind() {
  std::fseek(file_, long(dataStart_), SEEK_SET);
  rows_ = 0;
  line_ = 1;
}

double EdgeStream::progress() const {
  if (!size_) return 1;
  const long at = std::ftell(file_);
  // The header's bytes count too. The cap holds the result at 1 if the file has grown since size_
  // was taken.
  return at < 0 ? 0 : std::min(1.0, double(at) / double(size_));
}

// Joins pieces until a newline turns up, so a line of 100000 characters takes two reads. The
// newline is dropped, and a last line without one still counts. A blank line returns true with an
// empty string; false means the end of the file. line_ advances only once a line is complete,
// hence the + 1 in the length error.
bool EdgeStream::readLine(std::string &line) {
  line.clear();
  char piece[65536];
  while (std::fgets(piece, sizeof piece, file_)) {
    const std::size_t n = std::strlen(piece);
    const bool complete = n > 0 && piece[n - 1] == '\n';
    line.append(piece, complete ? n - 1 : n);
    if (line.size() > kMaxLine) fail(detail::lineContext(context_, line_ + 1), "record longer than 1 MiB");
    if (complete) {
      ++line_;
      return true;
    }
  }
  if (std::ferror(file_)) fail(context_, std::strerror(errno));
  if (line.empty()) return false;
  ++line_;
  return true;
}

// maxRows must be above zero: with zero both readers return false, which reads as the end of the
// file.
bool EdgeStream::next(EdgeChunk &chunk, std::size_t maxRows) {
  chunk.clear();
  return npy_ ? nextNpy(chunk, maxRows) : nextCsv(chunk, maxRows);
}

bool EdgeStream::nextCsv(EdgeChunk &chunk, std::size_t maxRows) {
  std::string line;
  while (chunk.size() < maxRows && readLine(line)) {
    // Blank lines are passed over, but readLine has counted them, so line numbers in errors still
    // match the file.
    if (trimmed(line).empty()) continue;
    const std::vector<std::string_view> f = fields(line);
    // Equal counts also keep the indices in xy_ and weightColumn_ within f.
    if (int(f.size()) != columns_)
      fail(detail::lineContext(context_, line_),
           std::to_string(f.size()) + " fields where the header has " + std::to_string(columns_));
    double v[5] = {0, 0, 0, 0, 1};
    for (int k = 0; k < 4; ++k)
      if (!number(f[size_t(xy_[k])], v[k]))
        fail(detail::lineContext(context_, line_), "not a number: " + detail::quoted(f[size_t(xy_[k])]));
    if (weightColumn_ >= 0 && !number(f[size_t(weightColumn_)], v[4]))
      fail(detail::lineContext(context_, line_), "weight is not a number: " + detail::quoted(f[size_t(weightColumn_)]));
    chunk.x0.push_back(v[0]);
    chunk.y0.push_back(v[1]);
    chunk.x1.push_back(v[2]);
    chunk.y1.push_back(v[3]);
    // Without a weight column the vector stays empty rather than filling with the default of 1.
    if (weightColumn_ >= 0) chunk.weight.push_back(v[4]);
    ++rows_;
  }
  return chunk.size() > 0;
}

bool EdgeStream::nextNpy(EdgeChunk &chunk, std::size_t maxRows) {
  // rows_ never exceeds npyRows_, because each call adds no more than what remains, so the
  // subtraction cannot wrap.
  const std::uint64_t rows = std::min<std::uint64_t>(maxRows, npyRows_ - rows_);
  if (rows == 0) return false;
  const std::size_t rowBytes = std::size_t(npyColumns_) * std::size_t(npyItem_);
  buffer_.resize(std::size_t(rows) * rowBytes);
  if (std::fread(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
    fail(context_, std::ferror(file_) ? std::strerror(errno) : "the file ended early");
  auto value = [&](std::size_t r, int c) {
    // With 5 float32 columns a row is 20 bytes, so row 2, column 3 starts at 2 * 20 + 3 * 4 = 52.
    // memcpy avoids reading a float through a pointer that may not be aligned for it.
    const char *p = buffer_.data() + r * rowBytes + std::size_t(c) * std::size_t(npyItem_);
    if (npyItem_ == 4) {
      float f;
      std::memcpy(&f, p, 4);
      return double(f);
    }
    double d;
    std::memcpy(&d, p, 8);
    return d;
  };
  for (std::size_t r = 0; r < rows; ++r) {
    chunk.x0.push_back(value(r, 0));
    chunk.y0.push_back(value(r, 1));
    chunk.x1.push_back(value(r, 2));
    chunk.y1.push_back(value(r, 3));
    if (npyColumns_ == 5) chunk.weight.push_back(value(r, 4));
  }
  rows_ += rows;
  return true;
}

} // namespace splat
