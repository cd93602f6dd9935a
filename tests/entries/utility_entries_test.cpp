/*
 * Checks four small entries for exact output, including sizes that are zero, negative, fractional
 * or too large. The permutation tests get each listing as a string through one helper and cut it
 * into lines with another. perms and product also act on the library's global state, so tests that
 * read it first reset it or set the value themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frame/state.hpp"
#include "support/library.hpp"
#include "tarvik.h"

namespace {

using tarvik::frame::state;

std::string perms_of(double n) {
  std::array<char, 1024> listing;
  // The fill makes a missing terminator visible, since a zeroed buffer would hide it.
  listing.fill('#');
  perms(&n, listing.data());
  const auto end = std::find(listing.begin(), listing.end(), '\0');
  EXPECT_NE(end, listing.end()) << "listing not terminated";
  return std::string(listing.begin(), end);
}

std::vector<std::string> lines_of(const std::string& listing) {
  std::vector<std::string> lines;
  // Skips the blank that opens each listing; substr(1) would throw on an empty string.
  std::istringstream in(listing.substr(1));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Perms, ListsHeapsOrder) {
  EXPECT_EQ(perms_of(3), " 1 2 3\n2 1 3\n3 1 2\n1 3 2\n2 3 1\n3 2 1\n");
  EXPECT_EQ(perms_of(3).size(), 37u);
  EXPECT_EQ(perms_of(2), " 1 2\n2 1\n");
  EXPECT_EQ(perms_of(1), " 1\n");
  EXPECT_EQ(perms_of(0), " ");
  EXPECT_EQ(perms_of(-5), " ");
  EXPECT_EQ(perms_of(2.9), " 1 2\n2 1\n");

  const auto four = lines_of(perms_of(4));
  ASSERT_EQ(four.size(), 24u);
  EXPECT_EQ(four[0], "1 2 3 4");
  EXPECT_EQ(four[6], "4 2 1 3");
  EXPECT_EQ(std::set<std::string>(four.begin(), four.end()).size(), 24u);
  EXPECT_EQ(perms_of(4).size(), 193u);
}

TEST(Perms, LongListingsKeepTheWholeLinesThatFit) {
  const std::string five = perms_of(5);
  EXPECT_LE(five.size(), 1023u);
  EXPECT_GT(five.size(), 1023u - 10);  // one more line of 10 would not fit
  const auto lines = lines_of(five);
  // 1 + 102 * 10 = 1021 characters fit in 1023; a 103rd line would need 1031, so 18 of the 120
  // permutations are left out.
  EXPECT_EQ(lines.size(), 102u);
  EXPECT_EQ(five.back(), '\n');
  for (const auto& line : lines) {
    std::istringstream in(line);
    std::vector<int> v;
    for (int x; in >> x;) v.push_back(x);
    std::sort(v.begin(), v.end());
    EXPECT_EQ(v, (std::vector<int>{1, 2, 3, 4, 5})) << line;
  }
  EXPECT_EQ(perms_of(9).substr(0, 18), " 1 2 3 4 5 6 7 8 9");
  EXPECT_EQ(perms_of(600), " ");  // not even one line fits
  EXPECT_EQ(perms_of(1e12), " ");
}

TEST(Perms, LeavesABlankInTheLibraryMessage) {
  tarvik::testing::reset_library();
  perms_of(3);
  EXPECT_STREQ(state().status_message.data(), " ");
}

TEST(Sumsq, WritesTheTenSquares) {
  std::vector<double> out(10, -1);
  // out has room for ten values, so the number written must not follow this 99.
  const double ignored = 99;
  sumsq(&ignored, out.data());
  EXPECT_EQ(out, (std::vector<double>{0, 1, 4, 9, 16, 25, 36, 49, 64, 81}));
}

TEST(Product, ScalesByTheSelectorAndStepsIt) {
  // The reset selector is 1, so the factors are 2 * 1 and then 2 * 2; the later call with n = 0
  // writes nothing yet still steps it.
  tarvik::testing::reset_library();
  const double in[] = {1, 2, 3}, n = 3, scale = 2;
  double out[3] = {};
  product(out, in, &n, &scale);
  EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{2, 4, 6}));
  product(out, in, &n, &scale);
  EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{4, 8, 12}));
  EXPECT_EQ(state().generators.choice, 3);

  const double zero = 0;
  out[0] = -1;
  product(out, in, &zero, &scale);
  EXPECT_EQ(out[0], -1);
  EXPECT_EQ(state().generators.choice, 4);
}

TEST(Product, SelectorWrapsAtTheLargestInt) {
  state().generators.choice = std::numeric_limits<std::int32_t>::max();
  const double n = 0, scale = 1;
  product(nullptr, nullptr, &n, &scale);
  EXPECT_EQ(state().generators.choice, std::numeric_limits<std::int32_t>::min());
  // Keeps the wrapped selector from scaling the products of later tests.
  tarvik::testing::reset_library();
}

TEST(Testfn, DoesNothing) { EXPECT_EQ(testfn(), 0); }

}  // namespace
