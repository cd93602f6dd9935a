/*
 * Checks the random generators, their seeding and the selector between them against independent
 * sources: std::mt19937_64 for the Mersenne Twister and a hand-written recurrence for WELL1024a.
 * Most tests use a local Generators value and run it in step with a reference, so that streams are
 * compared draw by draw and one extra draw on either side would break the match. The selector test
 * at the end goes through the C entry and the library's global state instead, and resets that
 * state before and after.
 */
#include "kernel/generators.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

#include "frame/counts.hpp"
#include "frame/state.hpp"
#include "support/library.hpp"
#include "tarvik.h"

namespace {

using namespace tarvik;
using kernel::Generators;

// One unit in the last place above 2^-53: the exponent field 0x3CA is 970, 970 - 1023 = -53, and
// the lowest mantissa bit is set. That extra bit is what lets the largest 53-bit integers scale to
// exactly 1.
const double kMtScale = std::bit_cast<double>(std::uint64_t{0x3CA0000000000001ULL});

// WELL1024a written out from its published recurrence, as a second reading.
struct WellReference {
  // Starts all zero, like the state of a fresh Generators, so a test need only copy word 0 to
  // bring the two into step.
  std::uint32_t v[32] = {};
  int i = 0;
  std::uint32_t& at(int k) { return v[(i + k) % 32]; }
  std::uint32_t next() {
    const std::uint32_t z0 = at(31);
    const std::uint32_t z1 = at(0) ^ (at(3) ^ (at(3) >> 8));
    const std::uint32_t z2 = (at(24) ^ (at(24) << 19)) ^ (at(10) ^ (at(10) << 14));
    // Both writes must follow all the reads: z0 and z1 already hold what the old at(31) and at(0)
    // contribute.
    at(0) = z1 ^ z2;
    at(31) = (z0 ^ (z0 << 11)) ^ (z1 ^ (z1 << 7)) ^ (z2 ^ (z2 << 13));
    // Adding 31 modulo 32 steps back by one without going negative, so from 0 the index moves to
    // 31. The word just written as at(31) is now v[i], which is the output.
    i = (i + 31) % 32;
    return v[i];
  }
};

TEST(Mt19937_64, UnseededStartsFromThePublishedDefaultSeed) {
  kernel::Mt19937_64 mt;
  std::mt19937_64 reference;  // seed 5489
  EXPECT_EQ(mt.next(), 14514284786278117030ULL);
  // Drops the reference's first output, since the line above has already taken one from mt; the
  // loop then compares from the second on.
  reference();
  for (int i = 1; i < 10000; ++i) ASSERT_EQ(mt.next(), reference()) << i;
}

TEST(Mt19937_64, TenThousandthOutputMatchesThePublishedValue) {
  kernel::Mt19937_64 mt;
  std::uint64_t x = 0;
  for (int i = 0; i < 10000; ++i) x = mt.next();
  EXPECT_EQ(x, 9981545732273789042ULL);
}

TEST(SeedGenerators, SeedsAreTruncatedAndSignExtended) {
  const struct {
    double seed;
    std::uint64_t mt_seed;
    std::uint32_t well_word;
  } cases[] = {
      {3.7, 3, 3},
      {3.0, 3, 3},
      {-1.0, 0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFU},
      {-2.5, 0xFFFFFFFFFFFFFFFEULL, 0xFFFFFFFEU},
      {0.0, 0, 0},
      {1e12, 2147483647, 2147483647U},  // saturates to the 32-bit range
  };
  for (const auto& c : cases) {
    Generators g;
    // A stale index, to show that seeding sets it back to 0.
    g.well.index = 17;
    kernel::seed_generators(g, frame::to_count(c.seed));
    // The Mersenne Twister's initialisation stores the seed itself as word 0, so this is read
    // before any draw can replace the words.
    EXPECT_EQ(g.mt.word[0], c.mt_seed) << c.seed;
    EXPECT_EQ(g.well.v[0], c.well_word) << c.seed;
    EXPECT_EQ(g.well.index, 0u);
    std::mt19937_64 reference(c.mt_seed);
    // 700 draws run past the 312-word state twice, so regenerated blocks are compared as well as
    // the first.
    for (int i = 0; i < 700; ++i) ASSERT_EQ(g.mt.next(), reference()) << c.seed << " draw " << i;
  }
}

TEST(SeedGenerators, ReseedingReproducesMtButWellOnlyFromTheSameState) {
  Generators g;
  g.choice = 2;
  kernel::seed_generators(g, 11);
  double first[5];
  for (double& u : first) u = kernel::uniform_draw(g);
  kernel::seed_generators(g, 11);
  for (double u : first) EXPECT_EQ(kernel::uniform_draw(g), u);

  // WELL1024a: only word 0 is reseeded, so draws in between change the sequence.
  Generators w;
  kernel::seed_generators(w, 11);
  const double a = kernel::uniform_draw(w);
  // Forty steps are more than the 32 words of state, so words other than word 0 no longer hold the
  // zeros that the first seeding started from.
  for (int i = 0; i < 40; ++i) kernel::uniform_draw(w);
  kernel::seed_generators(w, 11);
  EXPECT_NE(kernel::uniform_draw(w), a);
}

TEST(Well1024a, MatchesItsRecurrenceFromSeveralStates) {
  for (double seed : {3.7, -1.0, 12345.0}) {
    Generators g;
    kernel::seed_generators(g, seed);
    WellReference reference;
    reference.v[0] = g.well.v[0];
    for (int i = 0; i < 2000; ++i) {
      const std::uint32_t word = reference.next();
      // Scaling by 2^-32 keeps the deviate below 1: the largest word gives 1 - 2^-32.
      ASSERT_EQ(kernel::uniform_draw(g), static_cast<double>(word) * 0x1p-32) << seed << " " << i;
    }
  }
}

TEST(Well1024a, AllZeroStateIsAFixedPoint) {
  Generators g;  // as loaded: WELL1024a selected, every word 0
  // The recurrence uses only shifts and exclusive ors, which turn zeros into zeros, so seed 0 on a
  // fresh state can never leave it.
  kernel::seed_generators(g, 0);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(kernel::uniform_draw(g), 0.0);
}

TEST(UniformDraw, MtDeviatesAreTheTop53BitsScaled) {
  Generators g;
  g.choice = 0;
  std::mt19937_64 reference;
  for (int i = 0; i < 1000; ++i) {
    const double expected = static_cast<double>(reference() >> 11) * kMtScale;
    ASSERT_EQ(kernel::uniform_draw(g), expected);
  }
  // The two largest values both reach exactly 1.
  EXPECT_EQ(static_cast<double>((std::uint64_t{1} << 53) - 1) * kMtScale, 1.0);
  // (1 - 2^-52)(1 + 2^-52) = 1 - 2^-104, which rounds to 1. The next integer down would give about
  // 1 - 2^-53, a double of its own.
  EXPECT_EQ(static_cast<double>((std::uint64_t{1} << 53) - 2) * kMtScale, 1.0);
}

TEST(UniformSource, ReadsTheSelectorOnceAtItsStart) {
  Generators g;
  kernel::seed_generators(g, 5);
  // Copied before the source exists and before the selector changes, so it still draws from
  // WELL1024a at the same position.
  Generators copy = g;
  kernel::UniformSource source(g);  // WELL1024a
  g.choice = 2;
  EXPECT_EQ(source(), kernel::uniform_draw(copy));
  // Seeding leaves the index at kWords and a Mersenne Twister draw would move it, so this shows
  // that the new selector was not followed.
  EXPECT_EQ(g.mt.index, kernel::Mt19937_64::kWords);  // MT untouched
}

TEST(Randtype, SelectsByTruncatedValue) {
  const struct {
    double choice;
    std::int32_t stored;
    bool well;
  } cases[] = {{1, 1, true}, {1.9, 1, true}, {2, 2, false}, {0, 0, false}, {-7, -7, false}};
  tarvik::testing::reset_library();
  EXPECT_EQ(frame::state().generators.choice, 1);  // WELL1024a at load
  for (const auto& c : cases) {
    randtype(&c.choice);
    EXPECT_EQ(frame::state().generators.choice, c.stored);
    // Only a choice that truncates to 1 selects WELL1024a: 1.9 does, while 0 and -7 are stored as
    // given and do not.
    EXPECT_EQ(frame::state().generators.choice == kernel::kSelectWell, c.well);
  }
  tarvik::testing::reset_library();
}

}  // namespace
