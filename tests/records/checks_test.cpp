#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include "records/checks.h"
TEST(Placeholder, Builds) { SUCCEED(); }
