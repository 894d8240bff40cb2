#pragma once

namespace kal
{
// The engine runs its chain over chunks of at most this many samples: every unit takes the whole
// chunk in turn, with its state in locals, and a step only ever starts at a chunk's first sample.
inline constexpr int kMaxChunk = 32;
} // namespace kal
