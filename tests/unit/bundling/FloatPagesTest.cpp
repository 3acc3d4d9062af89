// The bundler's sample buffers: floats kept through growth, address space planned without pages,
// pages given back without losing the floats held.
#include "FloatPages.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <vector>

namespace {

const size_t kPage = size_t(::sysconf(_SC_PAGESIZE));
const size_t kFloatsPerPage = kPage / sizeof(float);

// Whether each page of the buffer's first `floats` is resident.
std::vector<bool> residentPages(const mrv::FloatPages &f, size_t floats) {
  const size_t pages = (floats * sizeof(float) + kPage - 1) / kPage;
  std::vector<unsigned char> in(pages);
  EXPECT_EQ(::mincore(const_cast<float *>(f.data()), pages * kPage, in.data()), 0);
  std::vector<bool> out(pages);
  for (size_t i = 0; i < pages; ++i) out[i] = in[i] & 1;
  return out;
}

// Appends `n` floats counting on from `from`.
void appendCount(mrv::FloatPages &f, size_t n, float from) {
  float *p = f.extend(n);
  for (size_t i = 0; i < n; ++i) p[i] = from + float(i);
}

::testing::AssertionResult holdsCount(const mrv::FloatPages &f, size_t n, float from) {
  if (f.size() != n) return ::testing::AssertionFailure() << "size " << f.size() << ", expected " << n;
  for (size_t i = 0; i < n; ++i)
    if (f.data()[i] != from + float(i))
      return ::testing::AssertionFailure() << "float " << i << " is " << f.data()[i];
  return ::testing::AssertionSuccess();
}

TEST(FloatPages, APlannedBufferGrowsInPlaceAndTouchesOnlyThePagesWritten) {
  mrv::FloatPages f;
  f.plan(64 * kFloatsPerPage);
  const float *planned = f.data();
  ASSERT_NE(planned, nullptr);
  for (bool resident : residentPages(f, 64 * kFloatsPerPage)) EXPECT_FALSE(resident);
  for (int step = 0; step < 10; ++step) appendCount(f, 3 * kFloatsPerPage, float(f.size()));
  EXPECT_EQ(f.data(), planned);
  EXPECT_TRUE(holdsCount(f, 30 * kFloatsPerPage, 0.f));
  const std::vector<bool> resident = residentPages(f, 64 * kFloatsPerPage);
  for (size_t page = 0; page < resident.size(); ++page) EXPECT_EQ(resident[page], page < 30) << "page " << page;
}

TEST(FloatPages, GrowingBeyondThePlanOrWithoutOneKeepsTheFloats) {
  for (size_t plan : {size_t(0), kFloatsPerPage, 4 * kFloatsPerPage}) {
    SCOPED_TRACE(::testing::Message() << "plan of " << plan << " floats");
    mrv::FloatPages f;
    f.plan(plan);
    for (int step = 0; step < 40; ++step) appendCount(f, 1000, float(f.size()));
    EXPECT_TRUE(holdsCount(f, 40000, 0.f));
  }
}

// The run clears a block's buffer and fills it with the next block's samples, then trims it.
TEST(FloatPages, TrimGivesBackThePagesBeyondAQuarterMoreThanHeldAndKeepsTheFloatsHeld) {
  struct Case {
    size_t written, held;
    bool trims; // pages written beyond twice the floats held and 4,096 more
  };
  const size_t p = kFloatsPerPage;
  for (const Case c : {Case{100 * p, 4 * p, true}, Case{100 * p, 47 * p, true}, Case{100 * p, 60 * p, false},
                       Case{8 * p, p, true}, Case{6 * p, p, false}, Case{100 * p, 0, true}}) {
    SCOPED_TRACE(::testing::Message() << c.written / p << " pages written, " << c.held / p << " held");
    mrv::FloatPages f;
    f.plan(128 * p);
    appendCount(f, c.written, 7.f);
    f.clear();
    appendCount(f, c.held, 1.f);
    f.trim();
    EXPECT_TRUE(holdsCount(f, c.held, 1.f));
    const size_t kept = c.trims ? (c.held + c.held / 4 + p - 1) / p : c.written / p;
    const std::vector<bool> resident = residentPages(f, c.written);
    for (size_t page = 0; page < resident.size(); ++page)
      EXPECT_EQ(resident[page], page < kept) << "page " << page;
    // Writing past the trimmed end again works on fresh pages.
    appendCount(f, c.written, 1.f + float(c.held));
    EXPECT_TRUE(holdsCount(f, c.held + c.written, 1.f));
  }
}

TEST(FloatPages, MovingHandsTheFloatsOverAndEmptiesTheSource) {
  mrv::FloatPages a;
  a.plan(1000);
  appendCount(a, 500, 3.f);
  mrv::FloatPages b(std::move(a));
  EXPECT_TRUE(holdsCount(b, 500, 3.f));
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.data(), nullptr);
  mrv::FloatPages c;
  appendCount(c, 10, 0.f);
  c = std::move(b);
  EXPECT_TRUE(holdsCount(c, 500, 3.f));
  c.swap(a);
  EXPECT_TRUE(holdsCount(a, 500, 3.f));
  EXPECT_EQ(c.size(), 0u);
}

} // namespace
