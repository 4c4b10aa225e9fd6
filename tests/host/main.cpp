// The host tests' entry, which ends the process as the stand-in's program does.
#include <gtest/gtest.h>

#include "standin/services.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  standin::EndProcess(RUN_ALL_TESTS());
}
