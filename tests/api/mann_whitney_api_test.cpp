// The native mann_whitney calls (filled in with the family's native entry).
#include <gtest/gtest.h>
