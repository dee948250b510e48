// The Project-GC job's code rules, list-name fallback and batches.
#include "sites/pgc/pgc_codes.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trevanto::sites::pgc {
namespace {

// Codes are trimmed, also of no-break spaces, and put in capitals. A bare "GC", an inner blank, a
// hyphen, a non-ASCII letter or another prefix drops the code.
TEST(PgcCodes, KeepsTrimmedCapitalGcCodesInOrder) {
  struct Case {
    std::vector<std::string> given;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {{"  gc12ab\t", "GCX", "GC", "GC12 34", "LAB123", ""}, {"GC12AB", "GCX"}},
      {{"GC1", "gc1", "GC1"}, {"GC1", "GC1", "GC1"}},  // duplicates stay
      {{"GCÄB1", "GC-12", "XGC12", "\u00a0GC77\u00a0"}, {"GC77"}},
      {{"LAB00001", "lab7"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_gc_codes(c.given), c.kept) << fmt::format("{}", c.given.size());
}

// A name of nothing but blanks, tabs or line breaks counts as empty; other names are only trimmed.
TEST(PgcCodes, BlankListNameFallsBack) {
  EXPECT_EQ(list_name_or_default(""), "TRVN");
  EXPECT_EQ(list_name_or_default(" \t\n"), "TRVN");
  EXPECT_EQ(list_name_or_default("  TRVN_Home "), "TRVN_Home");
}

TEST(PgcCodes, BatchesOfAThousand) {
  // The codes are all different, GC0, GC1 and so on, so a swapped or lost one shows up in the
  // joined list.
  auto codes_of = [](std::size_t n) {
    std::vector<std::string> codes;
    for (std::size_t i = 0; i < n; ++i) codes.push_back(fmt::format("GC{}", i));
    return codes;
  };
  struct Case {
    std::size_t codes;
    std::vector<std::size_t> sizes;
  };
  // 1000 is the edge: it fills one batch with no empty second one, and 1001 starts a batch of 1.
  const Case cases[] = {{1, {1}}, {999, {999}}, {1000, {1000}}, {1001, {1000, 1}}, {2500, {1000, 1000, 500}}};
  for (const auto& c : cases) {
    auto all = codes_of(c.codes);
    auto batches = code_batches(all);
    std::vector<std::size_t> sizes;
    for (const auto& b : batches) sizes.push_back(b.size());
    EXPECT_EQ(sizes, c.sizes) << c.codes;
    std::vector<std::string> joined;
    for (const auto& b : batches) joined.insert(joined.end(), b.begin(), b.end());
    EXPECT_EQ(joined, all) << "order kept";
  }
  // No codes give no batches, not one empty batch.
  EXPECT_TRUE(code_batches({}).empty());
  EXPECT_EQ(join_codes({"GC1", "GC2", "GC3"}), "GC1,GC2,GC3");
  EXPECT_EQ(join_codes({"GC1"}), "GC1");
}

}  // namespace
}  // namespace trevanto::sites::pgc
