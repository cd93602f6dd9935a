// The native kruskal_wallis calls (filled in with the family's native entry).
#include <gtest/gtest.h>
