/*
 * Checks three small pure functions that a rack and its units must agree on: the wide segment
 * name, its mapping to a POSIX shared memory name, and the bin index of a timeline position. Most
 * tests walk a table of inputs and exact results through the helpers nameFor() and posixName().
 * The namespace test also changes the process environment, and that change stays for whatever runs
 * after it.
 */
#include "shell/chassis/ChassisFormat.h"
#include "shell/platform/SharedMemoryName.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <limits>
#include <string>
#include <vector>

namespace jx
{
namespace
{
std::wstring nameFor (int frame, std::string_view ns, size_t capacity = kChassisNameCapacity)
{
    wchar_t buffer[kChassisNameCapacity + 8];
    // The # filling makes a misplaced terminator visible, because the returned string would then
    // carry # characters into the comparison.
    std::wmemset (buffer, L'#', std::size (buffer));
    formatChassisName (buffer, capacity, frame, ns);
    return buffer;
}

TEST (ChassisName, FormatsFrameAndNamespace)
{
    struct Case
    {
        int frame;
        std::string_view ns;
        const wchar_t* expected;
    };
    // An empty namespace also drops its separating dot. In the last case the namespace ends in two
    // dots and the separator adds a third, hence "...ch3".
    const Case cases[] = {
        { 2, "", L"Local\\GravelhornChassis.v3.ch2" },
        { 2, "studioA", L"Local\\GravelhornChassis.v3.studioA.ch2" },
        { 4, "abcdefghijklmnopqrst", L"Local\\GravelhornChassis.v3.abcdefghijkl.ch4" }, // 20 characters: first 12 only
        { 1, std::string_view ("\0x", 2), L"Local\\GravelhornChassis.v3.ch1" }, // empty as narrow text
        { 3, "a/b\\..", L"Local\\GravelhornChassis.v3.a/b\\...ch3" }, // the name keeps it; the POSIX name escapes it
    };
    for (const auto& c : cases)
        EXPECT_EQ (nameFor (c.frame, c.ns), c.expected) << c.ns;
}

TEST (ChassisName, CutsToCapacity)
{
    // Capacity counts the terminator: 6 leaves room for the five letters of "Local", 1 for the
    // terminator alone, and 0 must not write at all.
    EXPECT_EQ (nameFor (2, "", 6), L"Local");
    EXPECT_EQ (nameFor (2, "", 1), L"");

    wchar_t untouched[2] = { L'#', L'#' };
    formatChassisName (untouched, 0, 1, "");
    EXPECT_EQ (untouched[0], L'#');
}

TEST (ChassisName, ProcessNamespaceIsReadOnce)
{
    // This call has to come before setenv(), so that the value is already fixed when the variable
    // changes. The copy keeps the old text for comparison.
    const std::string first (chassisNamespace());
    setenv ("JX_CHASSIS_NAMESPACE", (first + "changed").c_str(), 1);
    EXPECT_EQ (chassisNamespace(), first);
    EXPECT_LE (chassisNamespace().size(), kChassisNamespaceLength);
}

std::string posixName (const wchar_t* name, uint32_t uid = 1000)
{
    char buffer[platform::kSharedMemoryNameCapacity];
    return platform::makeSharedMemoryName (name, buffer, sizeof (buffer), uid) ? buffer : "<failed>";
}

TEST (SharedMemoryName, IsPerUserAndEscapesEverythingOutsideTheSafeSet)
{
    struct Case
    {
        const wchar_t* name;
        uint32_t uid;
        const char* expected;
    };
    // The percent sign is escaped as well, which keeps "a/b" (%2F) apart from a literal "a%2Fb"
    // (%252F). Characters that do not fit one byte take the %U form with eight hex digits.
    const Case cases[] = {
        { L"Local\\GravelhornChassis.v3.ch2", 1000, "/jx.u1000.Local%5CGravelhornChassis.v3.ch2" },
        { L"Local\\GravelhornChassis.v3.ch2", 0, "/jx.u0.Local%5CGravelhornChassis.v3.ch2" },
        { L"a/b", 7, "/jx.u7.a%2Fb" },
        { L"a%2Fb", 7, "/jx.u7.a%252Fb" },
        { L"..", 7, "/jx.u7..." },
        { L"x y\x01\xFF", 7, "/jx.u7.x%20y%01%FF" },
        { L"\x263A", 7, "/jx.u7.%U0000263A" },
        { L"ok_-.Z9", 7, "/jx.u7.ok_-.Z9" },
    };
    for (const auto& c : cases)
    {
        const auto result = posixName (c.name, c.uid);
        EXPECT_EQ (result, c.expected);
        EXPECT_EQ (result.find ('/', 1), std::string::npos);
    }
}

TEST (SharedMemoryName, DifferentNamespacesStayDifferent)
{
    // Several entries are the escaped spelling of another one, such as "a\\b" and "a%5Cb", and
    // would collide if % passed through unchanged.
    const char* namespaces[] = { "a/b", "a%2Fb", "a_b", "a.b", "a\\b", "a%5Cb", "A/B", "\xC3\xA9", "%C3%A9" };
    std::vector<std::string> seen;
    for (const char* ns : namespaces)
    {
        wchar_t name[kChassisNameCapacity];
        formatChassisName (name, kChassisNameCapacity, 1, ns);
        const auto mapped = posixName (name);
        for (const auto& other : seen)
            EXPECT_NE (mapped, other) << ns;
        seen.push_back (mapped);
    }
}

TEST (SharedMemoryName, RefusesNamesBeyondTheKernelLimit)
{
    const std::wstring longName (300, L'a');
    EXPECT_EQ (posixName (longName.c_str()), "<failed>");

    // "/jx.u1000.abc" needs 13 characters plus the terminator, so 8 cannot hold it. The old
    // content must be gone after the failure.
    char tiny[8] = "garbage";
    EXPECT_FALSE (platform::makeSharedMemoryName (L"abc", tiny, sizeof (tiny), 1000));
    EXPECT_STREQ (tiny, "");
}

TEST (TimelineBin, MapsPositionsToTenMillisecondBins)
{
    struct Case
    {
        int64_t position;
        double rate;
        int expected;
    };
    // At 48 kHz a bin spans 480 samples, so 479 is still in bin 0 and 480 opens bin 1. The 1200 s
    // make 120000 bins, the last being 119999. A rate of 1e-300 gives a quotient far too large for
    // an int.
    const Case cases[] = {
        { 480000, 48000.0, 1000 },
        { 0, 48000.0, 0 },
        { 479, 48000.0, 0 },
        { 480, 48000.0, 1 },
        { 57600000 - 1, 48000.0, 119999 },
        { 57600000, 48000.0, -1 }, // exactly 1200 s
        { -1, 48000.0, -1 },
        { 480000, 0.0, -1 },
        { 480000, -44100.0, -1 },
        { 480000, std::numeric_limits<double>::quiet_NaN(), -1 },
        { std::numeric_limits<int64_t>::max(), 48000.0, -1 },
        { 100, 1e-300, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (timelineBin (c.position, c.rate), c.expected) << c.position << " at " << c.rate;
}

} // namespace
} // namespace jx
