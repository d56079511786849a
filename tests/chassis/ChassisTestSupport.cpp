/*
 * Lets a test act as the host: it opens a real segment under a private namespace and writes header
 * fields directly with chassis::store(). Call runIdle() before setting special values, since it
 * resets them; rack order and sag timeline are left as they are.
 */
#include "ChassisTestSupport.h"

#include <atomic>
#include <unistd.h>

namespace jx::test
{
namespace
{
    // The lowest digit comes out first, hence the insertion at the front: 71 gives "z", then "1z".
    // The do loop turns 0 into "0" and not an empty string.
    std::string base36 (unsigned long value)
    {
        static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        std::string text;
        do
        {
            text.insert (text.begin(), digits[value % 36]);
            value /= 36;
        } while (value != 0);
        return text;
    }
} // namespace

std::string uniqueNamespace()
{
    static std::atomic<unsigned long> counter { 0 };
    return "jt" + base36 ((unsigned long) getpid()) + "-" + base36 (counter++);
}

// Here ns is the member, already initialised because it is declared first; openOutcome comes last
// since it needs the segment.
FakeRack::FakeRack (std::string nameSpace, int frame)
    : ns (std::move (nameSpace)), frameNumber (frame), openOutcome (segment.createOrOpen (frame, ns))
{
}

void FakeRack::beat()
{
    chassis::store (header().hostHeartbeat, platform::tickMilliseconds());
}

void FakeRack::runIdle()
{
    auto& h = header();
    chassis::store (h.hostPosition, int64_t (-1));
    chassis::store (h.crosstalk, 0.0f);
    chassis::store (h.character, kChassisCharacterConsole);
    chassis::store (h.sagGain, 1.0f);
    chassis::store (h.rippleLevel, 0.0f);
    chassis::store (h.mainsHz, int32_t (50));
    for (auto& drop : h.busbarDrop)
        chassis::store (drop, 0.0f);
    beat();
}

void FakeRack::setOrder (std::initializer_list<int> slots)
{
    int position = 0;
    for (const int s : slots)
        chassis::store (header().rackOrder[position++], int32_t (s));
    for (; position < kChassisRackPositions; ++position)
        chassis::store (header().rackOrder[position], int32_t (-1));
}
} // namespace jx::test
