// A growable array of floats in pages of its own, for the bundler's sample blocks.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

namespace mrv {

// Floats in pages straight from the system, given back as soon as the buffer goes: a run frees
// its sample blocks while it builds the bends, and a heap would keep their pages. The address
// space is planned up front where the caller knows its bound: only the pages written become
// resident, and a buffer that never outgrows its plan is never remapped (a remap of a process's
// memory stops every thread of it on its core to flush the moved pages from its TLB).
class FloatPages {
public:
  FloatPages() = default;
  FloatPages(FloatPages &&o) noexcept { swap(o); }
  FloatPages &operator=(FloatPages &&o) noexcept {
    if (this != &o) {
      release();
      swap(o);
    }
    return *this;
  }
  FloatPages(const FloatPages &) = delete;
  FloatPages &operator=(const FloatPages &) = delete;
  ~FloatPages() { release(); }
  void swap(FloatPages &o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
    std::swap(touched_, o.touched_);
  }
  float *data() { return data_; }
  const float *data() const { return data_; }
  size_t size() const { return size_; }
  void clear() { size_ = 0; }
  // n more floats at the end, not initialised; the first of them.
  float *extend(size_t n) {
    if (size_ + n > capacity_) reserve(std::max(size_ + n, capacity_ + capacity_ / 4));
    float *p = data_ + size_;
    size_ += n;
    touched_ = std::max(touched_, size_);
    return p;
  }
  // Address space for n floats in an empty buffer, no page of it touched; where the system
  // refuses (a limit on the address space), the buffer maps as it grows instead.
  void plan(size_t n) {
    if (data_ || n == 0) return;
    const size_t bytes = roundToPages(n * sizeof(float));
    void *p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return;
    data_ = static_cast<float *>(p);
    capacity_ = bytes / sizeof(float);
  }
  // Gives back the pages written beyond a quarter more than the floats held, when there are many.
  void trim() {
    if (touched_ <= 2 * size_ + 4096) return;
    const size_t keep = roundToPages((size_ + size_ / 4) * sizeof(float)), written = touched_ * sizeof(float);
    if (keep < written && ::madvise(reinterpret_cast<char *>(data_) + keep, roundToPages(written) - keep,
                                    MADV_DONTNEED) == 0)
      touched_ = keep / sizeof(float);
  }
  void reserve(size_t n) {
    if (n <= capacity_) return;
    const size_t bytes = roundToPages(n * sizeof(float));
    void *p = data_ ? ::mremap(data_, capacity_ * sizeof(float), bytes, MREMAP_MAYMOVE)
                    : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<float *>(p);
    capacity_ = bytes / sizeof(float);
  }

private:
  static size_t roundToPages(size_t bytes) {
    static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
  }
  void release() {
    if (data_) ::munmap(data_, capacity_ * sizeof(float));
    data_ = nullptr;
    size_ = capacity_ = touched_ = 0;
  }
  float *data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
  size_t touched_ = 0; // floats from the start whose pages may be resident
};

} // namespace mrv
