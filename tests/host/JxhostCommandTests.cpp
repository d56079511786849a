/*
 * Runs the jxhost program as a child process, the way a user would, and judges it by its exit
 * code, its printed output and the files it writes. Audio goes in and comes back as WAV files in a
 * temporary folder that belongs to one test. The tests cover rendering, parameter settings and
 * saved state, latency removal and rate conversion, the JSON listing, and the refusal of bad
 * requests. Levels are mostly compared between two renders of the same input, so the plug-in's own
 * gain cancels out.
 */
#include "HostTestSupport.h"
#include "tests/support/HostileStateBlocks.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>

namespace jx::host::test
{
namespace
{
struct CommandResult
{
    // Stays at -1 when the program does not start or is killed after the timeout, a value that
    // none of the tests expects.
    int exitCode = -1;
    juce::String output;
};

CommandResult runJxhost (const juce::StringArray& arguments)
{
    juce::StringArray command { JXHOST_PATH };
    command.addArray (arguments);

    juce::ChildProcess process;
    CommandResult result;

    // Both streams end up in one string, so error messages can be checked together with the normal
    // output.
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;

    // Reads until the child closes its output, and only then waits for it to exit. In the other
    // order, a child that prints more than the pipe holds would block while this process waits for
    // it.
    result.output = process.readAllProcessOutput();

    if (process.waitForProcessToFinish (60000))
        result.exitCode = (int) process.getExitCode();
    else
        process.kill();

    return result;
}

// The ASSERT macros return from the function they stand in, so it has to be void, and a failure
// ends this helper but not its caller.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    // The output stream appends to a file that exists, and a test may write in.wav several times,
    // so the old one must go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    juce::WavAudioFormat wav;
    // The writer takes over the stream. Its destructor at the end of the function completes the
    // header and closes the file, so the WAV is whole before jxhost opens it.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), rate,
                                                                          (unsigned int) audio.getNumChannels(), 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

struct WavContents
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
};

std::optional<WavContents> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The flag makes the format delete the stream when it cannot be read as WAV; otherwise the
    // reader owns it. Either way nothing is left to free here.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));

    if (reader == nullptr)
        return std::nullopt;

    WavContents contents;
    contents.rate = reader->sampleRate;
    contents.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&contents.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return contents;
}
} // namespace

// Extends the row fixture with a private folder and a render step. Renders within one test reuse
// the same file names, but each result is read into memory before the next begins, so several can
// be compared.
class JxhostCommandTest : public DeliverableTest
{
protected:
    void SetUp() override
    {
        // Each test runs in its own process, side by side: mkdtemp makes the folder atomically.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("jxhost-test-XXXXXX").getFullPathName().toStdString();
        // mkdtemp replaces the X characters in place, so it needs a writable string, which
        // afterwards holds the real folder name.
        ASSERT_NE (mkdtemp (pattern.data()), nullptr);
        folder = juce::File (juce::String (pattern));
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    /** Renders `input` (written as a 48 kHz WAV) and returns the output file's contents. */
    std::optional<WavContents> render (const juce::AudioBuffer<float>& input, juce::StringArray options = {})
    {
        writeWav (juce::File (path ("in.wav")), input, 48000.0);
        juce::StringArray arguments { "render", row().path, path ("in.wav"), path ("out.wav") };
        arguments.addArray (options);

        const auto result = runJxhost (arguments);
        // Does not stop the test, so callers must check the returned optional before using the
        // audio.
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (juce::File (path ("out.wav")).existsAsFile());
        return readWav (juce::File (path ("out.wav")));
    }

    juce::File folder;
};

TEST_P (JxhostCommandTest, RendersAWavFileFinitelyAndAudibly)
{
    for (const auto channels : { 1, 2 })
    {
        SCOPED_TRACE (channels == 1 ? "mono" : "stereo");
        const auto input = makeSine (channels, 48000, 48000.0, 0.05f);
        const auto output = render (input, { "--block", "100" });
        ASSERT_TRUE (output.has_value());

        EXPECT_EQ (output->audio.getNumChannels(), channels);
        EXPECT_EQ (output->audio.getNumSamples(), input.getNumSamples());
        EXPECT_EQ (output->rate, 48000.0);
        EXPECT_TRUE (allFinite (output->audio));
        // The input's RMS is 0.05 / sqrt(2), about 0.035, so the output may be some 17 dB quieter
        // before it counts as silent.
        EXPECT_GT (rms (output->audio, 0, 48000), 0.005) << "silent output";
    }
}

TEST_P (JxhostCommandTest, SetAndStateFilesChangeTheRender)
{
    const auto& trim = row().trimParameter;

    if (trim.isEmpty())
        GTEST_SKIP() << "no output trim on this deliverable";

    const auto input = makeSine (2, 48000, 48000.0, 0.03f);
    const auto plain = render (input, { "--set", trim + "=0" });
    const auto quieter = render (input, { "--set", trim + "=-6" });
    ASSERT_TRUE (plain && quieter);
    // Only the second half second is measured, which leaves the first for fades and smoothing to
    // settle. A change of -6 dB is an RMS ratio of about 0.501.
    EXPECT_NEAR (toDb (rms (quieter->audio, 24000, 24000) / rms (plain->audio, 24000, 24000)), -6.0, 0.25);

    // Uses a third value, so that a match below can only come from the state file and not from the
    // 0 or -6 set earlier.
    const auto saved = runJxhost ({ "state", row().path, "save", path ("state.bin"), "--set", trim + "=-12" });
    ASSERT_EQ (saved.exitCode, 0) << saved.output;

    const auto loaded = runJxhost ({ "state", row().path, "load", path ("state.bin") });
    ASSERT_EQ (loaded.exitCode, 0) << loaded.output;
    EXPECT_TRUE (loaded.output.contains ("-12")) << loaded.output;

    const auto fromState = render (input, { "--state", path ("state.bin") });
    ASSERT_TRUE (fromState.has_value());
    EXPECT_NEAR (toDb (rms (fromState->audio, 24000, 24000) / rms (plain->audio, 24000, 24000)), -12.0, 0.25);
}

TEST_P (JxhostCommandTest, RemovesLatencyAndConvertsTheRate)
{
    juce::AudioBuffer<float> click (1, 9600);
    click.clear();
    // In the middle of the file, so that a peak moved either way still falls inside it.
    click.setSample (0, 4800, 0.1f);

    const auto aligned = render (click);
    ASSERT_TRUE (aligned.has_value());
    EXPECT_NEAR (peakIndex (aligned->audio), 4800, row().impulsePeakTolerance);

    const auto kept = render (click, { "--keep-latency" });
    ASSERT_TRUE (kept.has_value());
    // With a latency of 64 samples, for example, the peak moves from 4800 to 4864.
    EXPECT_NEAR (peakIndex (kept->audio), 4800 + row().latencySamples, row().impulsePeakTolerance);

    const auto doubled = render (makeSine (2, 4800, 48000.0, 0.05f), { "--rate", "96000" });
    ASSERT_TRUE (doubled.has_value());
    EXPECT_EQ (doubled->rate, 96000.0);
    // The duration stays at 0.1 s: 4800 samples at 48 kHz become 9600 at 96 kHz.
    EXPECT_EQ (doubled->audio.getNumSamples(), 9600);
    EXPECT_TRUE (allFinite (doubled->audio));
}

TEST_P (JxhostCommandTest, InfoListsIdentityAndParametersAsJson)
{
    const auto result = runJxhost ({ "info", row().path, "--json" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    // The output includes the error stream, so a message printed ahead of the JSON would spoil the
    // parse. Unparsed output has no properties, and the comparisons below then fail.
    const auto json = juce::JSON::parse (result.output);
    EXPECT_EQ (json["name"].toString(), row().name);
    EXPECT_EQ (json["vendor"].toString(), expectedVendor);
    EXPECT_EQ (json["version"].toString(), expectedVersion);
    EXPECT_EQ (json["format"].toString(), row().format);
    EXPECT_EQ ((int) json["latencySamples"], row().latencySamples);

    const auto* parameters = json["parameters"].getArray();
    ASSERT_NE (parameters, nullptr);

    for (const auto& spec : row().parameters)
    {
        const auto found = std::find_if (parameters->begin(), parameters->end(),
                                         [&] (const juce::var& p) { return p["id"].toString() == spec.id; });
        ASSERT_NE (found, parameters->end()) << spec.id;
        EXPECT_NEAR ((double) (*found)["min"], spec.minimum, 1.0e-3) << spec.id;
        EXPECT_NEAR ((double) (*found)["max"], spec.maximum, 1.0e-3) << spec.id;
        // A skewed range's default makes a round trip through a float on 0..1: wide ranges keep
        // it to their width's float precision.
        const double defaultTolerance = std::max (1.0e-3, 1.0e-7 * (spec.maximum - spec.minimum));
        // Up to a width of 10000 the fixed 0.001 applies; a range of 20 to 20000 allows 0.001998.
        EXPECT_NEAR ((double) (*found)["default"], spec.defaultValue, defaultTolerance) << spec.id;

        if (spec.kind == ParameterKind::choice)
        {
            juce::StringArray listed;

            if (const auto* choices = (*found)["choices"].getArray())
                for (const auto& choice : *choices)
                    listed.add (choice.toString());

            // If the listing has no choices array, the list stays empty and the comparison fails.
            EXPECT_EQ (listed, spec.choices) << spec.id;
        }
    }
}

TEST_P (JxhostCommandTest, RefusesBadRequestsWithAReason)
{
    const auto numeric = std::find_if (row().parameters.begin(), row().parameters.end(),
                                       [] (const auto& spec) { return spec.kind == ParameterKind::continuous; });
    ASSERT_NE (numeric, row().parameters.end()) << "no numeric parameter to give a word";
    const auto notANumber = numeric->id + "=loud";

    // A valid input file, so that the requests using it are refused for the one thing wrong with
    // them.
    writeWav (juce::File (path ("in.wav")), makeSine (2, 480, 48000.0, 0.1f), 48000.0);
    juce::AudioBuffer<float> surround (3, 480);
    surround.clear();
    writeWav (juce::File (path ("three.wav")), surround, 48000.0);
    juce::File (path ("fake.clap")).replaceWithText ("not a plug-in");

    // Checked before the framework's parser sees them, which would overflow its stack.
    for (const auto& [file, kind] : { std::pair { "entity.bin", "self-referencing entity" },
                                      std::pair { "deep.bin", "nesting 30000 deep" } })
    {
        const auto block = jx::test::hostileStateBlock (kind);
        juce::File (path (file)).replaceWithData (block.data(), block.size());
    }
    // Has the folder layout of a bundle, but the binary inside is an empty file; create also makes
    // the parent folders.
    juce::File (path ("fake.vst3")).getChildFile ("Contents/x86_64-linux/fake.so").create();

    // Exit code 2 stands for a request that is wrong in itself, such as an unknown command,
    // parameter or value; 1 stands for a file that is missing or cannot be used.
    const struct
    {
        const char* name;
        juce::StringArray arguments;
        int exitCode;
    } requests[] = {
        { "unknown parameter", { "render", row().path, path ("in.wav"), path ("out.wav"), "--set", "nosuch=1" }, 2 },
        { "value that is no number", { "render", row().path, path ("in.wav"), path ("out.wav"), "--set", notANumber }, 2 },
        { "zero block size", { "render", row().path, path ("in.wav"), path ("out.wav"), "--block", "0" }, 2 },
        { "missing input file", { "render", row().path, path ("none.wav"), path ("out.wav") }, 1 },
        { "three-channel input", { "render", row().path, path ("three.wav"), path ("out.wav") }, 1 },
        { "missing state file", { "state", row().path, "load", path ("none.bin") }, 1 },
        { "file that is no state", { "state", row().path, "load", path ("in.wav") }, 1 },
        { "state with a self-referencing entity", { "state", row().path, "load", path ("entity.bin") }, 1 },
        { "state nested 30000 deep", { "render", row().path, path ("in.wav"), path ("out.wav"), "--state", path ("deep.bin") }, 1 },
        { "render with a file that is no state", { "render", row().path, path ("in.wav"), path ("out.wav"), "--state", path ("in.wav") }, 1 },
        { "missing plug-in", { "info", path ("none.vst3") }, 1 },
        { "CLAP file that is no plug-in", { "info", path ("fake.clap") }, 1 },
        { "VST3 bundle without a plug-in", { "info", path ("fake.vst3") }, 1 },
        { "unknown command", { "play", row().path }, 2 },
    };

    for (const auto& request : requests)
    {
        SCOPED_TRACE (request.name);
        const auto result = runJxhost (request.arguments);
        EXPECT_EQ (result.exitCode, request.exitCode) << result.output;
        // The program's name in the output is taken as the sign of a message, so a silent exit
        // fails even with the right code.
        EXPECT_TRUE (result.output.contains ("jxhost")) << "no reason given: " << result.output;
    }
}

JX_INSTANTIATE_FOR_DELIVERABLES (JxhostCommandTest);
} // namespace jx::host::test
