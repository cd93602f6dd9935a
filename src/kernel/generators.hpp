// The two uniform generators of the Monte Carlo tests, their selector and
// their seeding. The state is plain data so that the library keeps one copy of
// it with the rest of its process-wide state, and tests can keep their own.
#pragma once

#include <array>
#include <cstdint>

namespace tarvik::kernel {

// MT19937-64 as published.
struct Mt19937_64 {
  static constexpr int kWords = 312;
  static constexpr int kNeverSeeded = kWords + 1;

  std::array<std::uint64_t, kWords> word{};
  std::int32_t index = kNeverSeeded;

  void initialise(std::uint64_t seed);
  std::uint64_t next();

 private:
  void regenerate();
};

// WELL1024a as published (M1 = 3, M2 = 24, M3 = 10).
struct Well1024a {
  static constexpr int kWords = 32;

  std::array<std::uint32_t, kWords> v{};
  std::uint32_t index = 0;

  std::uint32_t next();
};

inline constexpr std::int32_t kSelectWell = 1;

struct Generators {
  Mt19937_64 mt;
  Well1024a well;
  // 1 selects WELL1024a, any other value MT19937-64.
  std::int32_t choice = kSelectWell;
};

// Reseeds both generators from a 32-bit seed (MT19937-64 from its sign
// extension).
void seed_generators(Generators& g, std::int32_t seed);

// A source of uniform deviates bound to the generator selected when it was
// made: a drawing routine takes one at its start and draws everything from it.
class UniformSource {
 public:
  explicit UniformSource(Generators& g) : g_(g), well_(g.choice == kSelectWell) {}
  double operator()();

 private:
  Generators& g_;
  bool well_;
};

// One deviate from the currently selected generator.
inline double uniform_draw(Generators& g) { return UniformSource(g)(); }

}  // namespace tarvik::kernel
