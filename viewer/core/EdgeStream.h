// Edge lists with coordinates, read in chunks so that a file of any length renders in bounded
// memory: CSV with a header x0,y0,x1,y1[,weight] (any column order, other columns ignored), or a
// NumPy .npy array of shape (N, 4) or (N, 5) of float32 or float64 in C order.
#pragma once

#include <QString>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace splat {

struct EdgeChunk {
  std::vector<double> x0, y0, x1, y1, weight; // weight empty when the file has none
  std::size_t size() const { return x0.size(); }
  void clear();
};

class EdgeStream {
public:
  // Opens and checks the header; throws GraphLoadError naming the file and the problem.
  explicit EdgeStream(const QString &path);
  ~EdgeStream();
  EdgeStream(const EdgeStream &) = delete;
  EdgeStream &operator=(const EdgeStream &) = delete;

  // Whether a file holds an edge list with coordinates: a .npy file, or a CSV whose header
  // names x0, y0, x1 and y1. Reads only the start of the file.
  static bool recognises(const QString &path);

  bool hasWeight() const { return weightColumn_ >= 0 || npyColumns_ == 5; }
  // Up to maxRows edges into chunk (cleared first); false at the end of the file.
  bool next(EdgeChunk &chunk, std::size_t maxRows);
  // Back to the first edge, for another pass.
  void rewind();
  double progress() const; // fraction of the file's bytes read
  std::uint64_t rowsRead() const { return rows_; }

private:
  bool nextCsv(EdgeChunk &chunk, std::size_t maxRows);
  bool nextNpy(EdgeChunk &chunk, std::size_t maxRows);
  bool readLine(std::string &line);

  QString path_;
  std::string context_;
  std::FILE *file_ = nullptr;
  std::uint64_t size_ = 0, dataStart_ = 0;
  std::uint64_t rows_ = 0, line_ = 0;
  bool npy_ = false;
  // CSV
  int columns_ = 0, xy_[4] = {-1, -1, -1, -1}, weightColumn_ = -1;
  // .npy
  int npyColumns_ = 0, npyItem_ = 8;
  std::uint64_t npyRows_ = 0;
  std::vector<char> buffer_;
};

} // namespace splat
