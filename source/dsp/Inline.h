#pragma once

// KAL_INLINE: the per-sample steps of the lane chain are small functions in the units' headers;
// the engine's loop must get them inlined, one loop body from capture to write-back, whatever
// the compiler's size heuristics say about the loop.
#if defined(_MSC_VER)
 #define KAL_INLINE __forceinline
#elif defined(__GNUC__) || defined(__clang__)
 #define KAL_INLINE inline __attribute__ ((always_inline))
#else
 #define KAL_INLINE inline
#endif
