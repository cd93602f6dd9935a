// The native table_2xc calls (filled in with the family's native entry).
#include <gtest/gtest.h>
