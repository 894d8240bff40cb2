/*
 * Constructs a processor and expects program index 1 at start-up.
 */
#include "PluginProcessor.h"
#include <gtest/gtest.h>
TEST (Core, Builds) { MorphProcessor p; EXPECT_EQ (p.getCurrentProgram(), 1); }
