// Counts heap allocations and frees made by processBlock: the global operator new and delete
// are replaced in this program, and so (with glibc) are malloc and its relatives, which JUCE's
// HeapBlock uses. They count only on a thread that has opened a counting window.

#include "AudioTests.h"
#include "dsp/EngineProbe.h"

#include <cerrno>
#include <cstdlib>
#include <new>

using namespace audiotest;

namespace
{
// Per thread, so allocations of other threads stay out of the count while a window is open here.
// The constant initialiser means that reading it from inside malloc runs no set-up code.
thread_local bool countingHere = false;
// Running totals that are never reset; counted() works with differences. They are atomic because
// the replaced functions can be called from several threads at once.
std::atomic<long> allocations { 0 };
std::atomic<long> frees { 0 };

void noteAllocation() noexcept
{
    if (countingHere)
        allocations.fetch_add (1);
}

void noteFree (const void* p) noexcept
{
    // Freeing null is legal and releases nothing, so it must not count as a free.
    if (p != nullptr && countingHere)
        frees.fetch_add (1);
}

// Allocations and frees made while fn runs on this thread.
template <typename Fn>
std::pair<long, long> counted (Fn&& fn)
{
    // The totals at the start of the window, subtracted at the end, so what earlier windows
    // counted does not matter. The flag goes down again before the totals are read for the result.
    const long a = allocations.load(), f = frees.load();
    countingHere = true;
    fn();
    countingHere = false;
    return { allocations.load() - a, frees.load() - f };
}
} // namespace

#if defined(__GLIBC__)
// These definitions take the place of the C library's own. They forward to the __libc_ entry
// points, because calling malloc or free by name from here would recurse without end.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }
    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }
    void* realloc (void* p, size_t size)
    {
        // Counts as one allocation and no free, even when the block moves to a new address.
        noteAllocation();
        return __libc_realloc (p, size);
    }
    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }
    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }
    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        // Failure is reported through the return value, as POSIX asks, and not through errno.
        noteAllocation();
        *out = __libc_memalign (alignment, size);
        return *out != nullptr ? 0 : ENOMEM;
    }
    void free (void* p)
    {
        noteFree (p);
        __libc_free (p);
    }
}

namespace
{
// operator new reaches the counting malloc above.
void* allocate (std::size_t size, std::size_t alignment = alignof (std::max_align_t))
{
    // Does not call noteAllocation() itself, or each new would count twice. A size of 0 is raised
    // because malloc (0) may return null, which the check below would take for running out of
    // memory. Larger alignments need aligned_alloc, as malloc only promises that of max_align_t.
    void* p = alignment <= alignof (std::max_align_t) ? std::malloc (size == 0 ? 1 : size)
                                                       : aligned_alloc (alignment, size == 0 ? alignment : size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void release (void* p) noexcept
{
    // Reaches the counting free above, so nothing is noted here.
    std::free (p);
}
} // namespace
#else
namespace
{
// Without glibc malloc is not replaced, so counting happens here and only new and delete are seen.
// That is why the HeapBlock check below is compiled for glibc only.
void* allocate (std::size_t size, std::size_t alignment = alignof (std::max_align_t))
{
    noteAllocation();
    void* p = nullptr;
    // posix_memalign rejects alignments smaller than a pointer, hence the lower limit; a request
    // for 1 is raised to 8 where pointers have 8 bytes.
    if (posix_memalign (&p, std::max (alignment, sizeof (void*)), size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}

void release (void* p) noexcept
{
    noteFree (p);
    std::free (p);
}
} // namespace
#endif

// The forms of new and delete below all go through allocate() and release(), so memory from one
// form is always given back to the allocator it came from.
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocate (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocate (size, (std::size_t) a); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // This form must not throw, so the bad_alloc from allocate() becomes a null pointer.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }

// Shows that the counter works at all; without this, the zeros expected by the tests below would
// prove nothing.
TEST (AudioAllocation, CounterSeesAllocations)
{
    const auto [a, f] = counted ([] { std::vector<int> v (100); });
    EXPECT_EQ (a, 1);
    EXPECT_EQ (f, 1);
#if defined(__GLIBC__)
    const auto heapBlock = counted ([] { juce::HeapBlock<float> block (1000); });
    EXPECT_EQ (heapBlock.first, 1);
    EXPECT_EQ (heapBlock.second, 1);
#endif
}

// Every lane lit on every step, chaos and swing at 100 %, gain match on, compare switching,
// the host playing with jumps and stops, blocks of many sizes up to the announced one.
TEST (AudioAllocation, ProcessBlockNeverAllocatesOncePrepared)
{
    Rig<> rig;
    for (int lane = 0; lane < kal::kNumLanes; ++lane)
    {
        rig.light (lane);
        rig.knobs (lane, 60.0f, 70.0f);
    }
    rig.set (rig.params.pattern.steps, 32.0f);
    rig.set (rig.params.pattern.rate, 2.0f);
    rig.set (rig.params.random.chaos, 100.0f);
    rig.set (rig.params.pattern.swing, 100.0f);
    rig.set (rig.params.master.gainMatch, 1.0f);
    rig.prepare (kRate, 512);

    // The buffers are built and filled before a window opens, so their own allocations are not
    // counted.
    const int sizes[] = { 512, 1, 37, 300, 512, 64, 128 };
    std::vector<juce::AudioBuffer<float>> blocks;
    for (const int n : sizes)
    {
        blocks.emplace_back (2, n);
        for (int i = 0; i < n; ++i)
        {
            blocks.back().setSample (0, i, 0.5f * (float) std::sin (0.01 * i));
            blocks.back().setSample (1, i, 0.3f * (float) std::cos (0.013 * i));
        }
    }

    long totalAllocations = 0, totalFrees = 0;
    for (int b = 0; b < 4000; ++b)
    {
        // Switches compare on at block 250, off at 750, on again at 1250 and so on.
        if (b % 500 == 250)
            rig.set (rig.params.master.compare, b % 1000 == 250 ? 1.0f : 0.0f);
        // Plays for 900 blocks, then stops for 300.
        rig.head.playing = b % 1200 < 900;
        // The position jumps back to 0 every 700 blocks: 6.99 at block 699, 0 at block 700, 7.01
        // at block 701.
        rig.head.ppq = b % 700 == 0 ? 0.0 : 0.01 * b;
        rig.head.hasPosition = b % 3 != 0;

        auto& block = blocks[(size_t) b % blocks.size()];
        const auto [a, f] = counted ([&] { rig.proc.processBlock (block, rig.midi); });
        totalAllocations += a;
        totalFrees += f;
    }
    EXPECT_EQ (totalAllocations, 0);
    EXPECT_EQ (totalFrees, 0);
    // Guards against an idle engine, which would also give two zero counts.
    EXPECT_GE (kal::EngineProbe (rig.proc.engine).currentStep(), 0);
}

// A block larger than announced grows the scratch buffers once; blocks after it allocate nothing.
TEST (AudioAllocation, LargerBlockGrowsTheScratchBuffersOnce)
{
    Rig<> rig;
    rig.light (kal::grainLane);
    rig.light (kal::echoLane);
    rig.prepare (kRate, 256);

    juce::AudioBuffer<float> large (2, 2048), small (2, 256);
    large.clear();
    small.clear();
    // 2048 samples after 256 were announced, so the buffers have to grow inside this call.
    const auto grown = counted ([&] { rig.proc.processBlock (large, rig.midi); });
    EXPECT_GT (grown.first, 0);

    long later = 0;
    // Large and small blocks alternate, so a buffer that shrank for a small block and grew again
    // for the next large one would show up as an allocation.
    for (int b = 0; b < 200; ++b)
        later += counted ([&] { rig.proc.processBlock (b % 2 == 0 ? large : small, rig.midi); }).first;
    EXPECT_EQ (later, 0);
}
