// The native median_test calls (filled in with the family's native entry).
#include <gtest/gtest.h>
