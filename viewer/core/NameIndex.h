// Names (node ids, attribute names, key ids) numbered in the order they are first seen.
//
// A file may hold hundreds of thousands of them, looked up once per value. A node-based hash map
// follows a bucket, the node before and the node itself to each name, all scattered in memory;
// here a lookup reads one 8-byte slot of an open-addressed array (a hash fragment and the number)
// and the name it points to, kept with the others in order, so names used in the order they were
// declared are read one after the other.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace splat::detail {

class NameIndex {
public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  // The number of name, and whether it was new (then it is the next number).
  std::pair<size_t, bool> insert(std::string_view name) {
    const uint32_t t = tag(name);
    if (!slots_.empty())
      for (size_t s = t & mask_; slots_[s] != 0; s = (s + 1) & mask_)
        if (matches(slots_[s], t, name)) return {index(slots_[s]), false};
    names_.emplace_back(name);
    // At most half full, so that a probe meets an empty slot soon.
    if (names_.size() * 2 > slots_.size()) grow();
    place((static_cast<uint64_t>(t) << 32) | names_.size());
    return {names_.size() - 1, true};
  }

  // The number of name, or npos.
  size_t find(std::string_view name) const {
    if (slots_.empty()) return npos;
    const uint32_t t = tag(name);
    for (size_t s = t & mask_; slots_[s] != 0; s = (s + 1) & mask_)
      if (matches(slots_[s], t, name)) return index(slots_[s]);
    return npos;
  }

  size_t size() const { return names_.size(); }
  const std::string &name(size_t i) const { return names_[i]; }

private:
  // A slot: 32 bits of the name's hash (which also give its first slot, so that growing needs
  // neither the names nor their hashes again), then the number plus one (0: an empty slot).
  // Numbers stay below 2^32 - 1: the readers refuse more elements than that.
  static uint32_t tag(std::string_view s) { return static_cast<uint32_t>(std::hash<std::string_view>{}(s) >> 32); }
  static size_t index(uint64_t slot) { return static_cast<size_t>((slot & 0xffffffffu) - 1); }
  bool matches(uint64_t slot, uint32_t t, std::string_view name) const {
    return (slot >> 32) == t && names_[index(slot)] == name;
  }
  void place(uint64_t slot) {
    size_t s = (slot >> 32) & mask_;
    while (slots_[s] != 0) s = (s + 1) & mask_;
    slots_[s] = slot;
  }
  void grow() {
    std::vector<uint64_t> old(slots_.empty() ? 16 : slots_.size() * 2, 0);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (uint64_t slot : old)
      if (slot != 0) place(slot);
  }

  std::vector<std::string> names_;
  std::vector<uint64_t> slots_;
  size_t mask_ = 0;
};

} // namespace splat::detail
