#include "FetTestHarness.h"

#include <cstdlib>
#include <new>

using namespace jx::fet;

// Every allocation made on a thread while its counter is armed is counted: global operator
// new and the C allocation functions (the framework's heap blocks use those).
namespace
{
thread_local bool armed = false;
thread_local long allocations = 0;

void noteAllocation() noexcept
{
    if (armed)
        ++allocations;
}
} // namespace

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);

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

void* realloc (void* pointer, size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}
}

void* operator new (std::size_t size)
{
    noteAllocation();

    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace jx::test
{
namespace
{
/** Counts the allocations the calling thread makes while it lives. */
class AllocationCounter
{
public:
    AllocationCounter() { allocations = 0; armed = true; }
    ~AllocationCounter() { armed = false; }
    long count() const { return allocations; }
};

struct AllocationCase
{
    const char* label;
    double rate;
    int channels;
    int hostBlock;   // longer than the prepared 256 where it says so
    std::vector<std::pair<const char*, float>> settings;
};

class FetAllocation : public ::testing::TestWithParam<AllocationCase> {};
} // namespace

TEST_P (FetAllocation, ProcessBlockNeverAllocates)
{
    const auto& c = GetParam();
    FetHarness harness;

    for (const auto& [id, value] : c.settings)
        harness.set (id, value);

    harness.prepare (c.rate, 256, c.channels);

    auto input = makeSine (c.channels, c.hostBlock, 440.0, 0.5f, c.rate);
    juce::AudioBuffer<float> buffer (c.channels, c.hostBlock);
    juce::MidiBuffer midi;
    long counted = 0;

    for (int b = 0; b < 50; ++b)
    {
        for (int ch = 0; ch < c.channels; ++ch)
            buffer.copyFrom (ch, 0, input, ch, 0, c.hostBlock);

        if (b == 20)   // a structural change mid-run: crossfade to a rebuilt circuit
            harness.set ("model", 1.0f);

        AllocationCounter counter;
        harness.processor.processBlock (buffer, midi);
        counted += counter.count();
    }

    EXPECT_EQ (counted, 0);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, FetAllocation,
    ::testing::Values (AllocationCase { "stereo48k", 48000.0, 2, 256, {} },
                       AllocationCase { "stereoLongBlocks", 48000.0, 2, 1500, {} },
                       AllocationCase { "mono96k", 96000.0, 1, 256, {} },
                       AllocationCase { "everythingOn", 44100.0, 2, 700,
                                        { { "delta", 1.0f }, { "sclisten", 1.0f }, { "autogain", 2.0f },
                                          { "mix", 50.0f }, { "gateon", 1.0f }, { "limiter", 1.0f } } },
                       AllocationCase { "powerOff", 48000.0, 2, 256, { { "power", 0.0f } } }),
    [] (const ::testing::TestParamInfo<AllocationCase>& test) { return std::string (test.param.label); });

TEST (FetAllocationCounter, SeesOperatorNewAndTheFrameworksHeapBlocks)
{
    long count = 0;
    {
        AllocationCounter counter;
        auto numbers = std::make_unique<int[]> (7);
        juce::HeapBlock<float> samples (64);
        count = counter.count();
        EXPECT_NE (numbers.get(), nullptr);
        EXPECT_NE (samples.get(), nullptr);
    }
    EXPECT_EQ (count, 2);
}
} // namespace jx::test
