// The saddle-point forms against references in 50-digit arithmetic
// (saddle_point_references.py prints them): absolute errors in a
// log-probability of about 1e-14 at every size.
#include "kernel/saddle_point.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace tarvik::kernel;

TEST(SaddlePoint, StirlingError) {
  const struct {
    double n, reference;
  } cases[] = {{16, 0.0052076559196096404407},   {36, 0.0023147552905146838668},
               {81, 0.0010288013577107775094},   {501, 0.00016633397657993270518},
               {123456, 6.750043200261719236e-7}, {1, 0.08106146679532725821967026},
               {15, 0.00555473355196280137103869}};
  // What a log-probability carries is the absolute error.
  for (const auto& c : cases) EXPECT_NEAR(stirling_error(c.n), c.reference, 2e-16) << c.n;
}

TEST(SaddlePoint, DevianceNearAndFarFromTheMean) {
  // x ln(x/m) + m - x: a tiny value by the series, a plain one by the formula.
  EXPECT_NEAR(deviance(1000001, 1000000), 1000001 * std::log1p(1e-6) - 1, 1e-12);
  EXPECT_NEAR(deviance(5, 2), 5 * std::log(2.5) - 3, 1e-15);
  EXPECT_EQ(deviance(0, 3.5), 3.5);
  EXPECT_EQ(deviance(7, 7), 0);
}

TEST(SaddlePoint, LogProbabilitiesAgainstReferences) {
  const struct {
    double value, reference;
  } cases[] = {
      {log_binomial_probability(3, 10, 0.1, 0.9), -2.8577871458048751664},
      {log_binomial_probability(500, 1000, 0.5, 0.5), -3.6799189920941293417},
      {log_binomial_probability(7, 2000000, 1e-6, 1 - 1e-6), -5.6731355971543388175},
      {log_binomial_probability(1999990, 2000000, 0.999995, 0.000005), -2.0785591431290167686},
      {log_hypergeometric_probability(20000, 40037, 39950, 39950), -5.1785338983477032225},
      {log_hypergeometric_probability(5829225, 11521918, 11521918, 11590184),
       -412.49357953865591267},
      {log_hypergeometric_probability(1, 5, 5, 5), -2.3105532626432225575},
      {log_table_probability(std::vector<double>{3, 1, 4, 1, 5, 9, 2, 6, 5},
                             std::vector<double>{8, 15, 13}, std::vector<double>{6, 12, 18}),
       -6.3207681445202056087},
      {log_table_probability(std::vector<double>{30000, 30037, 29950, 30000},
                             std::vector<double>{60037, 59950}, std::vector<double>{59950, 60037}),
       -5.3809303212424644302},
      {log_multinomial_probability(std::vector<double>{10, 20, 30}, std::vector<double>{0.2, 0.3, 0.5}),
       -4.4383425866456564041},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(c.value, c.reference, 2e-14 * std::fmax(1.0, std::fabs(c.reference))) << c.reference;
  }
}

}  // namespace
