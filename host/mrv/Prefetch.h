// A hint to start loading the cache line of p, for walks that read scattered elements in an
// order known ahead (the end nodes of consecutive edges).
#pragma once

namespace mrv {

inline void prefetch(const void *p) {
#if defined(__x86_64__) || defined(__i386__)
  // GCC drops __builtin_prefetch of an address chosen between two (an element or a default
  // value), which is how every property lookup reads; the instruction itself stays.
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char *>(p)));
#else
  __builtin_prefetch(p);
#endif
}

} // namespace mrv
