// The test unit's .clap through the bare binary interface, as a CLAP host sees it.

#include "ClapTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace jx::test
{
namespace
{
using ::testing::ElementsAre;

// Walks the descriptor's null-terminated array. A null array gives an empty list, and the copies
// let the matcher compare text instead of pointers.
std::vector<std::string> featuresOf (const clap_plugin_descriptor& d)
{
    std::vector<std::string> result;

    for (auto* f = d.features; f != nullptr && *f != nullptr; ++f)
        result.emplace_back (*f);

    return result;
}

// GoogleTest builds a new fixture for each test, so each one loads its own module. Locals of the
// test body, such as a RawHost, are destroyed before this member, so the module outlives the
// plug-in made from it.
class RawClap : public ::testing::Test
{
protected:
    RawModule module { testUnitClap() };
};

TEST_F (RawClap, ModuleExportsEntryAndOnePluginFactory)
{
    ASSERT_NE (module.entry, nullptr);
    // The major version must match exactly, while any minor from 2 up passes: 1.2 and 1.5 would
    // both do.
    EXPECT_EQ (module.entry->clap_version.major, 1u);
    EXPECT_GE (module.entry->clap_version.minor, 2u);
    ASSERT_NE (module.factory, nullptr);
    EXPECT_EQ (module.entry->get_factory ("clap.preset-discovery-factory/2"), nullptr);
    EXPECT_EQ (module.factory->get_plugin_count (module.factory), 1u);
    // With a count of 1, index 0 is the only valid one. Index 1 is the first past the end and must
    // give null.
    EXPECT_EQ (module.factory->get_plugin_descriptor (module.factory, 1), nullptr);
}

TEST_F (RawClap, DescriptorCarriesTheDeliverableIdentity)
{
    ASSERT_NE (module.factory, nullptr);
    const auto* d = module.factory->get_plugin_descriptor (module.factory, 0);
    ASSERT_NE (d, nullptr);

    EXPECT_STREQ (d->id, "com.gravelhorn.jx.testunit");
    EXPECT_STREQ (d->name, "JX Test Unit");
    EXPECT_STREQ (d->description, "JX Test Unit");
    EXPECT_STREQ (d->vendor, "Gravelhorn Labs");
    EXPECT_STREQ (d->version, "0.6.0");
    // EXPECT_STREQ tells a null pointer from an empty string, so the three unused links must be
    // present as "" and not left null.
    EXPECT_STREQ (d->url, "");
    EXPECT_STREQ (d->manual_url, "");
    EXPECT_STREQ (d->support_url, "");
    EXPECT_THAT (featuresOf (*d), ElementsAre ("audio-effect", "utility"));
}

TEST_F (RawClap, FactoryRefusesUnknownIdsAndMissingHosts)
{
    ASSERT_NE (module.factory, nullptr);
    clap_host host {};
    // The version is filled in so that a version mismatch cannot be what makes the calls below
    // return null.
    host.clap_version = CLAP_VERSION;

    EXPECT_EQ (module.factory->create_plugin (module.factory, &host, "com.gravelhorn.jx.other"), nullptr);
    EXPECT_EQ (module.factory->create_plugin (module.factory, &host, nullptr), nullptr);
    EXPECT_EQ (module.factory->create_plugin (module.factory, nullptr, "com.gravelhorn.jx.testunit"), nullptr);
}

TEST_F (RawClap, AnswersTheExtensionsItImplements)
{
    RawHost host (module);
    ASSERT_NE (host.plugin, nullptr);

    // Track info is asked for under three ids, and each must answer. The id is streamed into the
    // message because the loop would otherwise hide which one failed.
    for (const auto* id : { "clap.audio-ports", "clap.audio-ports-config", "clap.params", "clap.state",
                            "clap.latency", "clap.tail", "clap.track-info/1", "clap.track-info", "clap.track-info.draft/1",
                            "clap.gui", "clap.timer-support", "clap.posix-fd-support" })
        EXPECT_NE (host.plugin->get_extension (host.plugin, id), nullptr) << id;

    EXPECT_EQ (host.plugin->get_extension (host.plugin, "clap.note-ports"), nullptr);
}

//==============================================================================
TEST_F (RawClap, PortsAreOneMainInputAndOutputStereoByDefault)
{
    RawHost host (module);
    const auto* ports = host.extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (ports, nullptr);

    for (const bool isInput : { true, false })
    {
        ASSERT_EQ (ports->count (host.plugin, isInput), 1u);
        clap_audio_port_info info {};
        ASSERT_TRUE (ports->get (host.plugin, 0, isInput, &info));
        EXPECT_STREQ (info.name, isInput ? "Input" : "Output");
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_NE (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
        // The pair names the port of the opposite direction that may share its buffer. Being equal
        // to the port's own id means that input and output carry the same id, which CLAP allows
        // across directions.
        EXPECT_EQ (info.in_place_pair, info.id);
        EXPECT_FALSE (ports->get (host.plugin, 1, isInput, &info));
    }
}

TEST_F (RawClap, PortConfigurationsSwitchBetweenStereoAndMonoWhileInactive)
{
    RawHost host (module);
    const auto* configs = host.extension<clap_plugin_audio_ports_config> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    const auto* ports = host.extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (configs, nullptr);
    ASSERT_EQ (configs->count (host.plugin), 2u);

    // Starts out invalid, so a list without a mono configuration stops at the assertion after the
    // loop and never reaches select.
    clap_id monoId = CLAP_INVALID_ID;

    for (uint32_t i = 0; i < 2; ++i)
    {
        clap_audio_ports_config c {};
        ASSERT_TRUE (configs->get (host.plugin, i, &c));
        EXPECT_EQ (c.main_input_channel_count, c.main_output_channel_count);
        EXPECT_TRUE (c.has_main_input && c.has_main_output);

        if (c.main_input_channel_count == 1)
            monoId = c.id;
    }

    ASSERT_NE (monoId, CLAP_INVALID_ID);
    ASSERT_TRUE (configs->select (host.plugin, monoId));

    clap_audio_port_info info {};
    // The port is read again after the selection, because the channel count and the type must both
    // follow the new configuration.
    ASSERT_TRUE (ports->get (host.plugin, 0, false, &info));
    EXPECT_EQ (info.channel_count, 1u);
    EXPECT_STREQ (info.port_type, CLAP_PORT_MONO);

    // No layout change while active.
    ASSERT_TRUE (host.plugin->activate (host.plugin, 48000.0, 1, 512));
    EXPECT_FALSE (configs->select (host.plugin, 0));
    host.plugin->deactivate (host.plugin);
    // Asked after deactivation, so the unknown id is the only ground left for refusing.
    EXPECT_FALSE (configs->select (host.plugin, 77));
}

TEST_F (RawClap, ConfigurableAudioPortsAcceptOnlyMatchingMonoOrStereo)
{
    RawHost host (module);
    const auto* configurable = host.extension<clap_plugin_configurable_audio_ports> (CLAP_EXT_CONFIGURABLE_AUDIO_PORTS);
    ASSERT_NE (configurable, nullptr);

    // Each request gives the direction, port index, channel count, port type and type-specific
    // details. Both directions are listed because the layouts are judged as a whole.
    const clap_audio_port_configuration_request mono[] { { true, 0, 1, CLAP_PORT_MONO, nullptr },
                                                          { false, 0, 1, CLAP_PORT_MONO, nullptr } };
    const clap_audio_port_configuration_request mixed[] { { true, 0, 1, CLAP_PORT_MONO, nullptr },
                                                           { false, 0, 2, CLAP_PORT_STEREO, nullptr } };
    const clap_audio_port_configuration_request surround[] { { true, 0, 6, "surround", nullptr },
                                                              { false, 0, 6, "surround", nullptr } };

    // The can_apply call only asks, while apply_configuration changes the layout. The refused
    // requests come first, so they are judged against the default stereo layout.
    EXPECT_FALSE (configurable->can_apply_configuration (host.plugin, mixed, 2));
    EXPECT_FALSE (configurable->can_apply_configuration (host.plugin, surround, 2));
    EXPECT_FALSE (configurable->apply_configuration (host.plugin, mono, 1));   // input alone: 1 in, 2 out
    ASSERT_TRUE (configurable->apply_configuration (host.plugin, mono, 2));

    clap_audio_port_info info {};
    host.extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS)->get (host.plugin, 0, true, &info);
    EXPECT_EQ (info.channel_count, 1u);
}

//==============================================================================
struct ExpectedParameter
{
    const char* id;
    const char* name;
    double min, max, def;
    // Stepped means whole numbers only. Every enumerated row below is stepped as well, but "unit"
    // and "chassis" are stepped without being enumerated.
    bool stepped, enumerated;
};

// Row order matters: row i is compared with the plug-in's parameter at index i, so a new parameter
// needs its row at the same position. Continuous defaults are normalised too: 0.5 for "output" is
// -24 + 0.5 * 48 = 0 dB.
const ExpectedParameter expectedParameters[] {
    { "input", "Input", 0.0, 1.0, 0.5, false, false },        // continuous: normalised, as in VST3
    { "output", "Output", 0.0, 1.0, 0.5, false, false },
    { "mix", "Mix", 0.0, 1.0, 1.0, false, false },
    { "delta", "Delta Monitor", 0.0, 1.0, 0.0, true, true },
    { "autogain", "Autogain", 0.0, 2.0, 0.0, true, true },
    { "power", "Power", 0.0, 1.0, 1.0, true, true },
    { "unit", "Unit", 1.0, 8.0, 1.0, true, false },
    { "pair", "Pair Drift", 0.0, 1.0, 0.0, false, false },
    { "draw", "Supply Draw", 0.0, 1.0, 0.5, false, false },
    { "chassis", "Chassis Frame", 1.0, 4.0, 1.0, true, false },
};

TEST_F (RawClap, ParametersHaveStableIdsRangesAndDefaults)
{
    RawHost host (module);
    const auto* params = host.extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    ASSERT_NE (params, nullptr);
    // This has to stop the test on a mismatch, since the loop indexes the table with the plug-in's
    // own count and would read past its end if there were more parameters than rows.
    ASSERT_EQ (params->count (host.plugin), std::size (expectedParameters));

    for (uint32_t i = 0; i < params->count (host.plugin); ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);
        clap_param_info info {};
        ASSERT_TRUE (params->get_info (host.plugin, i, &info));

        EXPECT_EQ (info.id, expectedId (expected.id));
        EXPECT_STREQ (info.name, expected.name);
        EXPECT_DOUBLE_EQ (info.min_value, expected.min);
        EXPECT_DOUBLE_EQ (info.max_value, expected.max);
        EXPECT_NEAR (info.default_value, expected.def, 1e-5);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, expected.stepped);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_ENUM) != 0, expected.enumerated);
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        // Reads the live value, not the declared default: a fresh instance must already stand on
        // its defaults.
        EXPECT_NEAR (rawValue (host, info.id), expected.def, 1e-5);
    }

    clap_param_info info {};
    // Index 99 lies far past the ten rows, and 12345 stands for an id that no parameter has. Both
    // lookups must report failure.
    EXPECT_FALSE (params->get_info (host.plugin, 99, &info));
    double value = 0.0;
    EXPECT_FALSE (params->get_value (host.plugin, 12345, &value));
}

TEST_F (RawClap, ValueTextRoundTripsAndRejectsGarbage)
{
    RawHost host (module);
    const auto* params = host.extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    const auto output = expectedId ("output");
    const auto power = expectedId ("power");

    // Output runs -24..+24 dB: -6.5 dB is 17.5 / 48 of its normalised range.
    char text[64] {};
    ASSERT_TRUE (params->value_to_text (host.plugin, output, 17.5 / 48.0, text, sizeof (text)));
    // Only the start is compared, which leaves the formatter free to add decimals or a unit. The
    // whole text is then parsed again, so the parser must accept whatever the formatter writes.
    EXPECT_TRUE (juce::String (text).startsWith ("-6.5")) << text;
    double value = 0.0;
    ASSERT_TRUE (params->text_to_value (host.plugin, output, text, &value));
    EXPECT_NEAR (value, 17.5 / 48.0, 1e-4);

    ASSERT_TRUE (params->text_to_value (host.plugin, output, "100", &value));
    EXPECT_DOUBLE_EQ (value, 1.0);   // clamped into the range

    // A skewed parameter keeps its taper: the draw's centre, 1.0, sits mid-range.
    ASSERT_TRUE (params->text_to_value (host.plugin, expectedId ("draw"), "1", &value));
    EXPECT_NEAR (value, 0.5, 1e-4);

    // Stepped parameters stay in whole numbers.
    ASSERT_TRUE (params->text_to_value (host.plugin, expectedId ("unit"), "3", &value));
    EXPECT_DOUBLE_EQ (value, 3.0);
    // Unreadable text, empty text and an unknown parameter id are all refused, unlike "100" above,
    // which is readable and merely out of range.
    EXPECT_FALSE (params->text_to_value (host.plugin, output, "loud", &value));
    EXPECT_FALSE (params->text_to_value (host.plugin, output, "", &value));
    EXPECT_FALSE (params->text_to_value (host.plugin, 4242, "1", &value));

    // The wording for power off is left open here. It only has to parse back to 0.
    ASSERT_TRUE (params->value_to_text (host.plugin, power, 0.0, text, sizeof (text)));
    ASSERT_TRUE (params->text_to_value (host.plugin, power, text, &value));
    EXPECT_DOUBLE_EQ (value, 0.0);

    // A tiny buffer gets a terminated prefix, never an overrun.
    char tiny[3] = { 'x', 'x', 'x' };
    // A value of 0.25 is -24 + 12 = -12 dB, whose text needs at least three characters. Two fit,
    // and the terminator must replace the 'x' in the last byte.
    ASSERT_TRUE (params->value_to_text (host.plugin, output, 0.25, tiny, sizeof (tiny)));
    EXPECT_EQ (tiny[2], 0);
}

TEST_F (RawClap, FlushAppliesValuesWhileInactive)
{
    RawHost host (module);
    const auto* params = host.extension<clap_plugin_params> (CLAP_EXT_PARAMS);

    clap_event_param_value e {};
    e.header = { sizeof (e), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    e.param_id = expectedId ("unit");
    // In CLAP, -1 is the wildcard for note, port, channel and key, so the event addresses the
    // parameter as a whole and not a single voice.
    e.note_id = -1;
    e.port_index = e.channel = e.key = -1;
    e.value = 6.0;

    // A list of exactly one event. The callbacks are plain function pointers and their lambdas
    // cannot capture, so the event travels through ctx; it must stay alive until flush returns.
    // The index is ignored because there is only one.
    clap_input_events in { &e,
                           [] (const clap_input_events*) -> uint32_t { return 1; },
                           [] (const clap_input_events* l, uint32_t) { return &static_cast<const clap_event_param_value*> (l->ctx)->header; } };
    // The plug-in was never activated, so no process call could deliver the event. The output list
    // is null, and flush has to cope with that.
    params->flush (host.plugin, &in, nullptr);

    EXPECT_DOUBLE_EQ (rawValue (host, expectedId ("unit")), 6.0);
}

//==============================================================================
TEST_F (RawClap, LatencyIsReportedAtActivation)
{
    RawHost host (module);
    const auto* latency = host.extension<clap_plugin_latency> (CLAP_EXT_LATENCY);
    ASSERT_TRUE (host.plugin->activate (host.plugin, 48000.0, 1, 256));
    EXPECT_EQ (latency->get (host.plugin), 16u);
    // The count must be exactly one, so a missing notification fails and so does a repeated one.
    EXPECT_EQ (host.latencyChangedCalls, 1);
    host.plugin->deactivate (host.plugin);
}

TEST_F (RawClap, AutomationInABlockAppliesFromItsStartWithTheLastValueWinning)
{
    RawHost host (module);
    ASSERT_TRUE (host.plugin->activate (host.plugin, 48000.0, 1, 256));
    ASSERT_TRUE (host.plugin->start_processing (host.plugin));

    std::vector<std::vector<float>> audio (2, std::vector<float> (256, 0.5f));
    // Without this block, the second one would begin with samples from a still empty delay line,
    // and its early output would lie below 0.5 for that reason alone.
    host.process (audio);   // fills the delay line

    // Like the VST3 build: the whole block is processed at once, the changes from its start.
    audio.assign (2, std::vector<float> (256, 0.5f));
    // The normalised values are -24 + 0.375 * 48 = -6 dB at sample 100 and -24 dB at sample 200.
    host.process (audio, { { 100, expectedId ("output"), 0.375 }, { 200, expectedId ("output"), 0.0 } });

    for (auto& channel : audio)
    {
        // Sample 1 lies well before the first event at 100, yet it must already be quieter. Sample
        // 255 must be quieter still, so the level has to keep falling within the block.
        EXPECT_LT (channel[1], 0.5f);
        EXPECT_LT (channel[255], channel[1]);
    }

    EXPECT_DOUBLE_EQ (rawValue (host, expectedId ("output")), 0.0);   // -24 dB
    // Values the host set are not echoed back to it.
    EXPECT_TRUE (host.sentEvents.empty());

    // CLAP wants processing stopped before deactivation, the reverse of the start-up order.
    host.plugin->stop_processing (host.plugin);
    host.plugin->deactivate (host.plugin);
}

TEST_F (RawClap, OddHostBuffersNeverCrash)
{
    RawHost host (module);
    ASSERT_TRUE (host.plugin->activate (host.plugin, 44100.0, 1, 64));

    // More frames than promised, a single channel for a stereo layout, and no buffers at all.
    std::vector<std::vector<float>> big (2, std::vector<float> (100, 0.25f));
    // 100 frames go to a plug-in activated for at most 64.
    host.process (big);
    std::vector<std::vector<float>> mono (1, std::vector<float> (64, 0.25f));
    host.process (mono);

    // Zero-initialised, so there are no ports, buffers or event lists, only a frame count. An
    // active plug-in must still answer with "continue".
    clap_process empty {};
    empty.frames_count = 32;
    EXPECT_EQ (host.plugin->process (host.plugin, &empty), CLAP_PROCESS_CONTINUE);

    for (float s : big[0])
        EXPECT_TRUE (std::isfinite (s));

    host.plugin->deactivate (host.plugin);
    // The same call as before, now on an inactive plug-in: the lost activation alone turns the
    // answer into an error.
    EXPECT_EQ (host.plugin->process (host.plugin, &empty), CLAP_PROCESS_ERROR);
}
} // namespace
} // namespace jx::test
