// The native goodness_of_fit calls (filled in with the family's native entry).
#include <gtest/gtest.h>
