// The readers' name index: numbers in first-seen order, every name found again after the table
// has grown many times, names that are not there never found.
#include "core/NameIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using splat::detail::NameIndex;

namespace {

// Names that stress the comparisons: empty, one character apart, prefixes of each other,
// longer than a short-string buffer, bytes beyond ASCII and a NUL inside.
std::vector<std::string> awkwardNames() {
  return {"", "a", "b", "ab", "aa", std::string(1, '\0'), std::string("a\0b", 3), "k1", "k10", "k100",
          std::string(300, 'x'), std::string(300, 'x') + "y", "\xc3\xa9t\xc3\xa9", "K1"};
}

} // namespace

TEST(NameIndex, NumbersNamesInFirstSeenOrderAndFindsThemAfterGrowing) {
  const struct {
    const char *what;
    size_t count;
  } cases[] = {{"one name", 1}, {"below the first growth", 7}, {"at the first growth", 9}, {"many growths", 100000}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names = awkwardNames();
    for (size_t i = 0; names.size() < c.count; ++i) names.push_back("n" + std::to_string(i));
    names.resize(c.count);
    NameIndex index;
    for (size_t i = 0; i < names.size(); ++i) {
      const auto [number, added] = index.insert(names[i]);
      ASSERT_TRUE(added) << i;
      ASSERT_EQ(number, i);
    }
    ASSERT_EQ(index.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      ASSERT_EQ(index.find(names[i]), i) << i;
      ASSERT_EQ(index.name(i), names[i]);
      // A second insert of a name keeps its number and adds nothing.
      const auto [number, added] = index.insert(names[i]);
      ASSERT_FALSE(added) << i;
      ASSERT_EQ(number, i);
    }
    EXPECT_EQ(index.size(), names.size());
    for (const std::string &absent : {std::string("n") + std::to_string(c.count), std::string("absent"),
                                      std::string(299, 'x'), std::string("a\0c", 3)})
      EXPECT_EQ(index.find(absent), NameIndex::npos) << absent;
  }
}

TEST(NameIndex, EmptyIndexFindsNothing) {
  const NameIndex index;
  for (const char *name : {"", "a"}) EXPECT_EQ(index.find(name), NameIndex::npos) << name;
  EXPECT_EQ(index.size(), 0u);
}
