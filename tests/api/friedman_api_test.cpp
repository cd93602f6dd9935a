// The native friedman calls (filled in with the family's native entry).
#include <gtest/gtest.h>
