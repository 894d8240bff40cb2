#pragma once

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
 #include <xmmintrin.h>
 #define KAL_HAS_SSE_CSR 1
#endif

namespace kal
{
// Flushes denormal results and operands to zero while it lives, and puts the previous mode back
// afterwards. The owner of the audio callback sets this up around a block (the plug-in takes
// JUCE's equivalent); programs that drive the engine directly, such as the tests and the
// benchmarks, use this one so that they run the arithmetic the plug-in runs.
class ScopedFlushDenormals
{
public:
#if KAL_HAS_SSE_CSR
    ScopedFlushDenormals() noexcept : saved (_mm_getcsr()) { _mm_setcsr (saved | kFlushToZero | kDenormalsAreZero); }
    ~ScopedFlushDenormals() { _mm_setcsr (saved); }
#elif defined(__aarch64__)
    ScopedFlushDenormals() noexcept
    {
        __asm__ __volatile__ ("mrs %0, fpcr" : "=r"(saved));
        const unsigned long flushed = saved | (1ul << 24);
        __asm__ __volatile__ ("msr fpcr, %0" : : "r"(flushed));
    }
    ~ScopedFlushDenormals() { __asm__ __volatile__ ("msr fpcr, %0" : : "r"(saved)); }
#else
    ScopedFlushDenormals() noexcept = default;
#endif

    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
#if KAL_HAS_SSE_CSR
    static constexpr unsigned int kFlushToZero = 0x8000u;
    static constexpr unsigned int kDenormalsAreZero = 0x0040u;
    unsigned int saved;
#elif defined(__aarch64__)
    unsigned long saved = 0;
#endif
};
} // namespace kal
