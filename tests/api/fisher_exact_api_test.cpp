// The native fisher_exact calls (filled in with the family's native entry).
#include <gtest/gtest.h>
