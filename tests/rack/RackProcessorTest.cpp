/*
 * Runs a whole RackProcessor against real shared memory, with units faked by writing into the
 * segment's slots. Most tests fill slots, set parameters or ask for moves, run processBlock, and
 * then read the header back, because requests take effect only when a block is processed. Saved
 * state, the editor's event and its native functions are checked against the same segment. Other
 * tests damage the segment, hold it with a wrong magic number, or change frames on a second thread
 * while state is read.
 */
#include "ChassisTestSupport.h"
#include "plugins/rack/editor/ChassisEvent.h"
#include "plugins/rack/editor/RackNatives.h"
#include "shell/platform/Clock.h"
#include "shell/platform/SharedMemoryName.h"
#include "plugins/rack/processor/RackProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace jx::rack;

using namespace jx;
using namespace jx::rack::test;

namespace
{
// Every process reads the namespace once; this one gets its own so parallel tests never meet.
const std::string kNamespace = [] {
    const auto ns = uniqueNamespace ("rkp");
    // The last argument replaces a value inherited from the shell. This runs during static
    // initialisation, so the variable is set before the first test builds a rack.
    setenv ("JX_CHASSIS_NAMESPACE", ns.c_str(), 1);
    return ns;
}();

// Keeps JUCE initialised from before the first test until after the last, instead of starting it
// up and shutting it down around each rack.
class FrameworkEnvironment : public testing::Environment
{
public:
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

// GoogleTest takes ownership of the environment, so nothing here deletes it.
[[maybe_unused]] const auto* const environment = testing::AddGlobalTestEnvironment (new FrameworkEnvironment);

/** A play head the tests move by hand. */
struct ManualPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setIsPlaying (playing);
        return info;
    }

    int64_t position = 0;
    bool playing = false;
};

// Takes the value in the parameter's own units and converts it, because setValueNotifyingHost
// expects 0 to 1. The id must exist in the tree, as the pointer is used directly.
void setParameter (RackProcessor& rack, const char* id, float plainValue)
{
    auto* parameter = rack.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// What a faulty peer of the same user does: cuts the frame's segment short from its own process.
void shrinkFromAnotherProcess (int frame, off_t bytes)
{
    wchar_t name[kChassisNameCapacity];
    formatChassisName (name, kChassisNameCapacity, frame, kNamespace);
    char posix[platform::kSharedMemoryNameCapacity];
    ASSERT_TRUE (platform::makeSharedMemoryName (name, posix, sizeof (posix)));

    // The cut is made in a child process, so the rack under test sees its mapping change without
    // any call of its own.
    const pid_t child = fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        const int fd = shm_open (posix, O_RDWR, 0);
        // _exit skips the exit handlers and static destructors copied from the test process, which
        // must run only in the parent. Status 0 means that both the open and the cut succeeded.
        _exit (fd >= 0 && ftruncate (fd, bytes) == 0 ? 0 : 1);
    }

    int status = 0;
    // Waiting makes sure the segment is already short when the caller processes its next block,
    // and it reaps the child.
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
}

class RackProcessorTest : public testing::Test
{
protected:
    // Leaves a prepared rack on the default frame, with its segment mapped. The layout round trip
    // also calls this by hand to start a second rack.
    void SetUp() override
    {
        rack = std::make_unique<RackProcessor>();
        rack->setPlayHead (&playHead);
        rack->prepareToPlay (48000.0, 512);
        ASSERT_TRUE (rack->getChassisHost().isMapped());
    }

    void TearDown() override
    {
        // The segment goes away with its rack, so the next test finds an empty frame.
        rack.reset();
    }

    // The play head advances after each block, so the first block sees the position the test has
    // set. While stopped, the position stands still, as it does in a host.
    void process (int blocks = 1)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < blocks; ++i)
        {
            buffer.clear();
            rack->processBlock (buffer, midi);
            if (playHead.playing)
                playHead.position += 512;
        }
    }

    // Both accessors ask the host again on each call. A reference kept across a frame change or a
    // remap would point into the old mapping.
    ChassisHeader& header() { return rack->getChassisHost().header(); }
    ChassisSlot& slot (int k) { return rack->getChassisHost().slot (k); }

    // Returns a copy, so an order taken before a block can be compared with the one after it.
    std::vector<int32_t> order()
    {
        return { std::begin (header().rackOrder), std::end (header().rackOrder) };
    }

    ManualPlayHead playHead;
    std::unique_ptr<RackProcessor> rack;
};
} // namespace

TEST_F (RackProcessorTest, AudioPassesUntouched)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    const juce::AudioBuffer<float> original (buffer);
    // A racked unit gives the supply side something to work on during the block. The samples are
    // still compared for equality, not for closeness.
    fakeUnit (slot (0), 5, "JX FET", platform::tickMilliseconds(), 1.0f, 1.0f, 1.0f);
    juce::MidiBuffer midi;
    rack->processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
}

TEST_F (RackProcessorTest, ParametersReachTheHeader)
{
    setParameter (*rack, "mains", 1.0f);
    setParameter (*rack, "character", 1.0f);
    setParameter (*rack, "crosstalk", 0.25f);
    process();
    // The header carries hertz rather than the parameter's value: 1 becomes 50 and 0 becomes 60.
    EXPECT_EQ (header().mainsHz, 50);
    EXPECT_EQ (header().character, 1);
    EXPECT_FLOAT_EQ (header().crosstalk, 0.25f);

    setParameter (*rack, "mains", 0.0f);
    setParameter (*rack, "character", 0.0f);
    process();
    EXPECT_EQ (header().mainsHz, 60);
    EXPECT_EQ (header().character, 0);
}

TEST_F (RackProcessorTest, UnitsAreRackedAndMovedOnTheAudioThread)
{
    const auto now = platform::tickMilliseconds();
    fakeUnit (slot (2), 11, "JX FET", now, 0.3f, 0.4f, 0.0f);
    fakeUnit (slot (5), 12, "JX Opto", now, 0.3f, 0.3f, 0.0f);
    process();
    EXPECT_EQ (order(), (std::vector<int32_t> { 2, 5, -1, -1, -1, -1, -1, -1 }));

    rack->moveSlot (0, -1);   // beyond the top
    rack->moveSlot (7, 1);    // beyond the bottom
    process();
    EXPECT_EQ (order(), (std::vector<int32_t> { 2, 5, -1, -1, -1, -1, -1, -1 }));

    rack->moveSlot (1, 1);    // the Opto one down, next to an empty position
    EXPECT_EQ (header().rackOrder[1], 5) << "a move waits for the audio thread";
    process();
    // The swap leaves -1 behind at position 1, and the gap stays: the order is not packed again on
    // the next placement.
    EXPECT_EQ (order(), (std::vector<int32_t> { 2, -1, 5, -1, -1, -1, -1, -1 }));
}

TEST_F (RackProcessorTest, SlotLayoutRoundTripRestoresPositionsByName)
{
    const auto now = platform::tickMilliseconds();
    fakeUnit (slot (0), 21, "JX FET", now, 0.3f, 0.4f, 0.0f);
    fakeUnit (slot (1), 22, "JX Opto", now, 0.3f, 0.3f, 0.0f);
    process();
    // Opens a gap at position 1, so the saved text has to carry an empty field as well.
    rack->moveSlot (1, 1);
    process();
    ASSERT_EQ (order(), (std::vector<int32_t> { 0, -1, 1, -1, -1, -1, -1, -1 }));

    juce::MemoryBlock state;
    rack->getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("slotLayout"), "JX FET||JX Opto|||||");

    // A new project (the frame's segment went away with the rack): the same units come back
    // in other slots.
    rack.reset();
    // The saved state lives in its own memory block and outlasts the first rack. The new one
    // starts on the same frame with no positions taken.
    SetUp();
    ASSERT_EQ (order(), (std::vector<int32_t> (8, -1)));

    fakeUnit (slot (4), 31, "JX Mu", now, 0.3f, 0.3f, 0.0f);
    fakeUnit (slot (6), 32, "JX Opto", now, 0.3f, 0.3f, 0.0f);
    fakeUnit (slot (7), 33, "JX FET", now, 0.3f, 0.4f, 0.0f);
    // Restored before the first block, while no unit has a position yet. Without the names, slots
    // 4, 6 and 7 would simply take positions 0, 1 and 2.
    rack->setStateInformation (state.getData(), (int) state.getSize());
    process();
    // The FET returns to position 0 and the Opto to position 2, although their slots are now 7 and
    // 6. The Mu is not in the saved layout and fills the first gap, position 1.
    EXPECT_EQ (order(), (std::vector<int32_t> { 7, 4, 6, -1, -1, -1, -1, -1 }));

    rack->getStateInformation (state);
    const auto again = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    EXPECT_EQ (again->getStringAttribute ("slotLayout"), "JX FET|JX Mu|JX Opto|||||");
}

TEST_F (RackProcessorTest, ASegmentShrunkByAnotherProcessIsDroppedThenMadeAfresh)
{
    fakeUnit (slot (0), 61, "JX FET", platform::tickMilliseconds(), 0.3f, 0.4f, 0.0f);
    process();
    ASSERT_EQ (order()[0], 0);

    // At length 0, touching a mapped page raises SIGBUS. The rack has to notice the loss and let
    // go without ending the process.
    shrinkFromAnotherProcess (1, 0);
    process (2);
    EXPECT_FALSE (rack->getChassisHost().isMapped()) << "the lost frame is let go";

    // Nobody holds the damaged segment any more: a later retry makes a new one.
    for (int i = 0; i < 201 && ! rack->getChassisHost().isMapped(); ++i)
        process();
    // The loop never sleeps, so the retry has to come within 201 blocks, however little real time
    // they take.
    ASSERT_TRUE (rack->getChassisHost().isMapped());
    EXPECT_EQ (header().magic, kChassisMagic);
    // One more block, so the heartbeat is checked after a block that began with the segment
    // mapped.
    process();
    EXPECT_GT (header().hostHeartbeat, 0);
}

TEST_F (RackProcessorTest, ForeignOrEmptyStateKeepsTheOrder)
{
    const auto now = platform::tickMilliseconds();
    fakeUnit (slot (3), 41, "JX FET", now, 0.3f, 0.4f, 0.0f);
    process();
    const auto before = order();

    // The slotLayout attribute is well formed and names the racked unit; only the root tag marks
    // this state as foreign.
    juce::XmlElement other ("OTHER");
    other.setAttribute ("slotLayout", "|||||||JX FET");
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (other, foreign);
    rack->setStateInformation (foreign.getData(), (int) foreign.getSize());
    const char garbage[] = "not a state";
    rack->setStateInformation (garbage, sizeof (garbage));
    process();
    EXPECT_EQ (order(), before);
}

TEST_F (RackProcessorTest, FrameChangeMovesTheRackInTheSameBlock)
{
    setParameter (*rack, "crosstalk", 1.0f);
    fakeUnit (slot (0), 51, "JX FET", platform::tickMilliseconds(), 4.0f, 4.0f, 1.0f);
    // 200 blocks are about 2.1 s of audio, enough for the rail to sag well below 1.0 under this
    // load.
    process (200);
    ASSERT_LT (rack->rail.load(), 0.95f);
    // Copied by value, because header() refers to another segment once the frame changes.
    const auto beatBefore = header().hostHeartbeat;

    setParameter (*rack, "chassis", 2.0f);
    process();
    EXPECT_GT (rack->rail.load(), 0.99f) << "sag restarts from 1.0 on the new frame";

    ChassisSegment frameTwo;
    // A second mapping, opened by name as another process would do it, shows that the heartbeat
    // really reaches frame 2.
    ASSERT_TRUE (frameTwo.openExisting (2, kNamespace));
    EXPECT_GE (frameTwo.header().hostHeartbeat, beatBefore);
    EXPECT_EQ (frameTwo.header().hostHeartbeat, header().hostHeartbeat);
}

TEST_F (RackProcessorTest, EditorStateRules)
{
    using jx::rack::SlotState;
    // The arguments are the owner, its last heartbeat, the unit's sample position, the rack's
    // transport and the current time in milliseconds.
    const int64_t now = 100000;
    jx::rack::RackTransport stopped;
    jx::rack::RackTransport playing { true, 480000, 48000.0 };

    EXPECT_EQ (jx::rack::namedSlotState (0, now, 480000, playing, now), SlotState::tape);        // owner cleared
    EXPECT_EQ (jx::rack::namedSlotState (7, now - 1000, 480000, playing, now), SlotState::tape); // 1 s silent
    EXPECT_EQ (jx::rack::namedSlotState (7, now - 999, 480000, playing, now), SlotState::live);
    // At 48 kHz the allowed distance is 4800 samples, or 0.1 s, and the limit itself still counts
    // as live.
    EXPECT_EQ (jx::rack::namedSlotState (7, now, 480000 + 4800, playing, now), SlotState::live);
    EXPECT_EQ (jx::rack::namedSlotState (7, now, 480000 + 4801, playing, now), SlotState::tape);
    EXPECT_EQ (jx::rack::namedSlotState (7, now, -1, playing, now), SlotState::tape);
    // With the rack stopped, the distance no longer matters: 12345 is live, and only a negative
    // position makes the unit idle.
    EXPECT_EQ (jx::rack::namedSlotState (7, now, 12345, stopped, now), SlotState::live);
    EXPECT_EQ (jx::rack::namedSlotState (7, now, -1, stopped, now), SlotState::idle);
}

TEST_F (RackProcessorTest, ChassisEventShowsRackPositions)
{
    const auto now = platform::tickMilliseconds();
    fakeUnit (slot (1), 61, "JX Opto", now, 0.3f, 0.3f, 0.75f, 1.0f, 1000);
    std::strcpy (slot (1).trackName, "Drum Bus");
    slot (1).trackColour = 0xff336699u;
    // A name cut inside a two-byte character at the end of the field.
    fakeUnit (slot (2), 0, "JX FET", now - 40000, 0.3f, 0.3f, 0.5f);
    std::memset (slot (2).trackName, 'a', sizeof (slot (2).trackName));
    // Byte 47 is the last of the field and opens a two-byte sequence whose second byte has no
    // room. The memset left no terminator either, so the reader must stop at the field's end and
    // drop this byte.
    slot (2).trackName[47] = '\xc3';
    process();

    juce::var event;
    rack->readSegment ([&] (const ChassisHost& host)
    {
        event = jx::rack::buildChassisEvent (rack->rail.load(), &host, { false, -1, 48000.0 }, platform::tickMilliseconds());
    });

    const auto* slots = event["slots"].getArray();
    ASSERT_NE (slots, nullptr);
    ASSERT_EQ (slots->size(), 8);
    // Entries follow rack positions, not slot numbers: slot 1 sits at position 0 and therefore
    // comes first.
    EXPECT_EQ ((*slots)[0]["name"].toString(), "JX Opto");
    EXPECT_EQ ((*slots)[0]["track"].toString(), "Drum Bus");
    // Compared as 64-bit, since 0xff336699 is above the largest 32-bit signed value and would turn
    // negative there.
    EXPECT_EQ ((juce::int64) (*slots)[0]["color"], (juce::int64) 0xff336699u);
    EXPECT_EQ ((*slots)[0]["state"].toString(), "live");
    EXPECT_DOUBLE_EQ ((double) (*slots)[0]["draw"], 0.75);
    EXPECT_EQ ((*slots)[1]["state"].toString(), "tape");
    EXPECT_EQ ((*slots)[1]["track"].toString(), juce::String::repeatedString ("a", 47));
    // Free positions still get an entry, so the list keeps eight entries while a segment is
    // mapped.
    EXPECT_EQ ((*slots)[2]["state"].toString(), "empty");
    EXPECT_EQ ((*slots)[2]["name"].toString(), "");

    const auto unmapped = jx::rack::buildChassisEvent (0.9f, nullptr, {}, 0);
    EXPECT_EQ (unmapped["slots"].getArray()->size(), 0);
    EXPECT_FLOAT_EQ ((float) (double) unmapped["rail"], 0.9f);
}

TEST_F (RackProcessorTest, NativesCompleteOnceAndMoveOnlyWithTwoNumbers)
{
    const auto now = platform::tickMilliseconds();
    fakeUnit (slot (0), 71, "JX FET", now, 0.3f, 0.4f, 0.0f);
    fakeUnit (slot (1), 72, "JX Opto", now, 0.3f, 0.3f, 0.0f);
    process();
    ASSERT_EQ (order(), (std::vector<int32_t> { 0, 1, -1, -1, -1, -1, -1, -1 }));

    juce::Component editor;
    std::map<juce::String, juce::WebBrowserComponent::NativeFunction> natives;
    for (auto& [name, function] : jx::rack::makeRackNatives (editor, *rack))
        natives[name.toString()] = function;
    // Two functions under one name would share a map entry and lower this count.
    ASSERT_EQ (natives.size(), 3u);

    auto call = [&] (const char* name, juce::Array<juce::var> args)
    {
        // Refused calls must complete too, because the page's promise waits for an answer. The
        // completion writes to these locals, so it has to run before the native function returns.
        int completions = 0;
        juce::var result;
        natives.at (name) (args, [&] (juce::var value) { ++completions; result = value; });
        EXPECT_EQ (completions, 1) << name;
        return result;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // Too few arguments, a string in place of a number, NaN, and a step beyond the range of an
    // int. The last two pairs are proper numbers that lead off the rack.
    for (const auto& args : { juce::Array<juce::var> {}, juce::Array<juce::var> { 0 },
                              juce::Array<juce::var> { "0", 1 }, juce::Array<juce::var> { nan, 1 },
                              juce::Array<juce::var> { 0, 1.0e12 }, juce::Array<juce::var> { 0, -1 },
                              juce::Array<juce::var> { 7, 1 } })
        EXPECT_TRUE (call ("moveSlot", args).isVoid());
    // A move queued by mistake would take effect in this block and show in the order.
    process();
    EXPECT_EQ (order(), (std::vector<int32_t> { 0, 1, -1, -1, -1, -1, -1, -1 }));

    call ("moveSlot", { 0, 1, "extra" });
    process();
    EXPECT_EQ (order(), (std::vector<int32_t> { 1, 0, -1, -1, -1, -1, -1, -1 }));

    const auto state = call ("getUiState", {});
    ASSERT_NE (state.getDynamicObject(), nullptr);
    EXPECT_EQ (state.getDynamicObject()->getProperties().size(), 1);
    EXPECT_TRUE (state["build"].toString().startsWith ("0.6.0"));
    EXPECT_TRUE (call ("bringToFront", {}).isVoid());
}

TEST (RackProcessorFrame, ForeignSegmentIsLeftAloneAndRetried)
{
    ChassisSegment foreign;
    ASSERT_EQ (foreign.createOrOpen (4, kNamespace), ChassisSegment::Outcome::created);
    chassis::store (foreign.header().magic, 0x12345678u);

    RackProcessor rack;
    setParameter (rack, "chassis", 4.0f);
    rack.prepareToPlay (48000.0, 512);
    EXPECT_FALSE (rack.getChassisHost().isMapped());

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // 300 blocks are more than the 201 within which a retry is expected, so the rack has met the
    // invalid segment again before the checks below.
    for (int i = 0; i < 300; ++i)
        rack.processBlock (buffer, midi);
    EXPECT_EQ (foreign.header().hostHeartbeat, 0) << "an invalid segment is never written";
    EXPECT_EQ (rack.rail.load(), 1.0f);

    // Once the segment validates, a later block takes it up.
    chassis::store (foreign.header().magic, kChassisMagic);
    for (int i = 0; i < 201 && ! rack.getChassisHost().isMapped(); ++i)
        rack.processBlock (buffer, midi);
    EXPECT_TRUE (rack.getChassisHost().isMapped());
    // The heartbeat is read through the test's own mapping, which shows that the rack joined this
    // segment and did not create another.
    rack.processBlock (buffer, midi);
    EXPECT_GT (foreign.header().hostHeartbeat, 0);
}

TEST (RackProcessorThreads, StateAndEditorReadsRaceFrameChangesSafely)
{
    RackProcessor rack;
    rack.prepareToPlay (48000.0, 512);
    std::atomic<bool> running { true };

    // The audio thread flips between two frames while the message thread saves state, reads the
    // segment for the editor and asks for moves.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        auto* frame = rack.getParameterTree().getParameter ("chassis");
        for (int i = 0; running; ++i)
        {
            // Asks for frame 2 during blocks 0 to 15, frame 3 during 16 to 31, and so on.
            if (i % 16 == 0)
                frame->setValue (frame->convertTo0to1 ((i / 16) % 2 == 0 ? 2.0f : 3.0f));
            rack.processBlock (buffer, midi);
        }
    });

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
    int reads = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        juce::MemoryBlock state;
        rack.getStateInformation (state);
        rack.readSegment ([&] (const ChassisHost& host)
        {
            // Only a read that reached a mapped segment and produced all eight slots is counted.
            reads += jx::rack::buildChassisEvent (rack.rail.load(), &host, {}, platform::tickMilliseconds())["slots"].size() == 8;
        });
        // Positions 0 to 6 with a step of 1 stay inside the rack.
        rack.moveSlot (reads % 7, 1);
    }

    running = false;
    // The thread uses the rack by reference and must end before the rack is destroyed. Destroying
    // a std::thread that is still joinable would also terminate the program.
    audio.join();
    EXPECT_GT (reads, 0);
}
