// The index keys and the index sort: the edge cases of the key forms and of the Shell sort's
// order for equal keys, and the fast rank sort held against the literal Shell sort.
#include "database/index_sort.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

namespace brelk {
namespace {

std::vector<std::int16_t> Identity(std::size_t n) {
  std::vector<std::int16_t> recs(n);
  std::iota(recs.begin(), recs.end(), std::int16_t{1});
  return recs;
}

std::vector<std::int16_t> ShellOrder(std::vector<std::string> keys, bool ascending) {
  std::vector<std::int16_t> recs = Identity(keys.size());
  SortKeys(keys, recs, ascending);
  return recs;
}

TEST(IndexKeys, KeyForms) {
  BbsEntry e;
  e.bbsName = "Night Owl";
  e.node1Phone = std::string("555-1234\0", 9);
  EXPECT_EQ(NameKey(e), "Night Owl" + std::string(31, ' '));
  EXPECT_EQ(PhoneKey(e), std::string("555-1234\0", 9) + std::string(11, ' '));  // as stored

  struct BaudCase {
    std::int32_t value;
    const char* key;
  } bauds[] = {{28800, "28800"}, {9600, "09600"}, {0, "00000"}, {300, "00300"}, {115200, "15200"}, {-5, "000-5"}};
  for (const BaudCase& c : bauds) EXPECT_EQ(BaudKey(c.value), c.key) << c.value;

  // Ten digits, numeric order kept over the whole int32 range.
  EXPECT_EQ(UpdatedKey(35431).size(), 10u);
  const std::int32_t days[] = {INT32_MIN, -100000, -1, 0, 1, 9999, 35430, 35431, 100000, INT32_MAX};
  for (std::size_t k = 1; k < std::size(days); ++k) {
    EXPECT_LT(UpdatedKey(days[k - 1]), UpdatedKey(days[k])) << days[k];
    EXPECT_EQ(UpdatedKey(days[k]).size(), 10u);
  }
}

TEST(IndexSort, TheOrdersTheIndexFilesDependOn) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    bool ascending;
    std::vector<std::int16_t> order;
  } cases[] = {
      {"codes, upper case first", {"apple", "Zebra", "Night Owl"}, true, {3, 2, 1}},
      {"equal keys, n = 2", {"Same", "Same"}, true, {1, 2}},
      {"equal keys, n = 2, descending", {"Same", "Same"}, false, {1, 2}},
      {"speeds, fastest first", {BaudKey(14400), BaudKey(28800), BaudKey(2400)}, false, {2, 1, 3}},
      {"blank before letters", {"AB", "A ", "A0"}, true, {2, 3, 1}},
      {"bytes above 127 after ASCII", {"\x82t\xE9", "zzz", "Abc"}, true, {3, 2, 1}},
      {"n = 1", {"x"}, true, {1}},
      {"n = 0", {}, true, {}},
      // Worked by hand through the gaps 4, 2, 1: the a's come out as 5, 2, 7 and the b's as
      // 4, 1, 6, 3, 8, not in record order, which is why no single library sort can stand in.
      {"ties follow the gaps", {"b", "a", "b", "b", "a", "b", "a", "b"}, true, {5, 2, 7, 4, 1, 6, 3, 8}},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellOrder(c.keys, c.ascending), c.order) << c.what;
}

// Ranks of the keys (equal keys equal ranks, order kept) for SortByRank.
std::vector<std::uint32_t> RanksOf(const std::vector<std::string>& keys) {
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<std::uint32_t> ranks;
  for (const std::string& k : keys)
    ranks.push_back(static_cast<std::uint32_t>(std::lower_bound(sorted.begin(), sorted.end(), k) - sorted.begin()));
  return ranks;
}

// With the usual budget, and with none, so that every pass that exchanges anything is
// finished by the stable sorts of its chains.
void ExpectSameOrder(const std::vector<std::string>& keys, const std::string& what) {
  for (bool ascending : {true, false}) {
    const std::vector<std::int16_t> expected = ShellOrder(keys, ascending);
    for (std::size_t budget : {4u, 1u, 0u}) {
      std::vector<std::uint32_t> ranks = RanksOf(keys);
      std::vector<std::int16_t> recs = Identity(keys.size());
      SortByRank(ranks, recs, ascending, budget);
      ASSERT_EQ(recs, expected) << what << (ascending ? " ascending" : " descending") << ", budget " << budget;
    }
  }
}

TEST(IndexSort, RankSortGivesTheShellSortsOrderExactly) {
  std::mt19937 random(1996);
  for (std::size_t n : {2u, 3u, 7u, 8u, 31u, 64u, 100u, 255u, 256u, 1000u, 1024u, 3001u}) {
    for (std::uint32_t distinct : {1u, 2u, 5u, 50u, 100000u}) {
      std::vector<std::string> keys(n);
      for (std::string& k : keys) k = std::to_string(random() % distinct);
      ExpectSameOrder(keys, "random n=" + std::to_string(n) + " distinct=" + std::to_string(distinct));
    }
  }
  // Already ordered, reversed, and the worst order for halving gaps: with n a power of two the
  // odd and even positions never meet before the last pass, so putting the smaller half of the
  // keys on odd positions makes the last pass move almost every element a long way.
  for (std::size_t n : {256u, 1024u, 4096u}) {
    std::vector<std::string> ordered(n), reversed(n), worst(n), worstWithTies(n);
    for (std::size_t i = 0; i < n; ++i) {
      char text[16];
      std::snprintf(text, sizeof text, "%06zu", i);
      ordered[i] = text;
      reversed[n - 1 - i] = text;
      std::snprintf(text, sizeof text, "%06zu", i % 2 == 0 ? i / 2 : n / 2 + i / 2);
      worst[i] = text;
      worstWithTies[i] = std::string(1, i % 2 == 0 ? 'a' : 'b') + std::to_string(i % 7);
    }
    ExpectSameOrder(ordered, "ordered");
    ExpectSameOrder(reversed, "reversed");
    ExpectSameOrder(worst, "worst for halving gaps");
    ExpectSameOrder(worstWithTies, "worst with ties");
  }
}

}  // namespace
}  // namespace brelk
