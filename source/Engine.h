#pragma once

#include "LaneTables.h"

namespace kal
{
// The DSP state of the plug-in: step clock, capture buffer, readers and the twelve lanes.
class Engine
{
public:
};
} // namespace kal
