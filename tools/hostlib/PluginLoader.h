#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

namespace jx::host
{
//==============================================================================
/**
    Loads a deliverable: a path ending in ".vst3" (the bundle folder or the shared library inside
    it) through the framework's VST3 hosting, a path ending in ".clap" through loadClapPlugin.
    Call on the message thread (in a console program: the main thread, with a
    juce::ScopedJuceInitialiser_GUI alive). Returns null and sets `error` on failure.
*/
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& path,
                                                       double sampleRate,
                                                       int maximumBlockSize,
                                                       juce::String& error);

/** "VST3" or "CLAP". */
juce::String formatName (const juce::AudioPluginInstance& instance);

//==============================================================================
/** A play head whose position and transport state the caller sets; `advance` moves it on by one
    rendered block. */
class FakePlayHead : public juce::AudioPlayHead
{
public:
    void setPosition (juce::int64 samples) noexcept   { position = samples; }
    void setPlaying (bool shouldPlay) noexcept        { playing = shouldPlay; }
    void setSampleRate (double rate) noexcept         { sampleRate = rate; }
    void advance (int numSamples) noexcept            { if (playing) position += numSamples; }

    juce::int64 getPositionInSamples() const noexcept { return position; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    juce::int64 position = 0;
    bool playing = false;
    double sampleRate = 48000.0;
};

//==============================================================================
/** Sets equal input and output channel counts (1 or 2) on the main buses, the rate and block
    size, and prepares the instance. Returns false when the plug-in refuses the layout. */
bool prepareInstance (juce::AudioPluginInstance& instance, int numChannels, double sampleRate, int blockSize);

/** Asks the plug-in to take this bus layout; true when it accepted. */
bool tryBusesLayout (juce::AudioPluginInstance& instance,
                     const juce::AudioChannelSet& input,
                     const juce::AudioChannelSet& output);

/**
    Processes `audio` in place in blocks of at most `blockSize` samples through a prepared
    instance, as a host's audio callback would. `beforeBlock` (optional) runs before each block
    with the block's first sample index, for automation; the play head (optional) advances after
    each block.
*/
void renderInBlocks (juce::AudioPluginInstance& instance,
                     juce::AudioBuffer<float>& audio,
                     int blockSize,
                     FakePlayHead* playHead = nullptr,
                     const std::function<void (int firstSample)>& beforeBlock = {});

//==============================================================================
/** A parameter together with the identifier the plug-in gave it (e.g. "draw"). */
struct ParameterEntry
{
    juce::AudioProcessorParameter* parameter = nullptr;
    juce::String id;
};

/**
    The instance's parameters with the plug-in's own identifiers. Hosts see only a format-level
    identifier (VST3 forms a number from the plug-in's identifier), so the identifiers are matched
    through the parameter elements of the plug-in's state block; parameters that cannot be matched
    keep the host-level identifier.
*/
std::vector<ParameterEntry> listParameters (juce::AudioPluginInstance& instance);

/** Finds a parameter by the plug-in's identifier, the host-level identifier or its name. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id);

/** Whether a host-level identifier stands for the plug-in's identifier `id`. */
bool hostIdMatches (const juce::String& hostId, const juce::String& id);

/** Plain value that a normalised value stands for, read from the parameter's text ("On" = 1). */
std::optional<double> plainValue (const juce::AudioProcessorParameter& parameter, float normalisedValue);

/**
    The names of a choice parameter's entries, in order ("Black (LN)", "Silver"), read from the
    parameter's text at each step; empty for parameters whose steps read as plain numbers that
    count up by one (switches, integers) and for continuous ones.
*/
juce::StringArray choiceNames (const juce::AudioProcessorParameter& parameter);

/**
    Sets a parameter from text in the parameter's own units ("-6", "0.25", "on"; for a choice
    the entry's name, a number that it starts with, or its index from 0) and tells the plug-in,
    as a host does for an automation point. Returns false when the text is not a value.
*/
bool setPlainValue (juce::AudioProcessorParameter& parameter, const juce::String& text);

/** Applies "id=value" assignments; returns an error message for the first one that fails. */
juce::String applyAssignments (juce::AudioPluginInstance& instance, const juce::StringArray& assignments);

//==============================================================================
/** The host's state block of the instance (the format's envelope around the plug-in's block). */
juce::MemoryBlock saveState (juce::AudioPluginInstance& instance);

/** Restores a block made by saveState. */
void restoreState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& hostBlock);

/** The plug-in's own state block (no format envelope); the same bytes for every format. */
juce::MemoryBlock savePluginState (juce::AudioPluginInstance& instance);

/** Hands the plug-in its own state block (any bytes, also empty or damaged ones) through the
    format's envelope. */
void restorePluginState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& pluginBlock);

/** Writes the plug-in's own state block to a file; false on I/O failure. */
bool saveStateToFile (juce::AudioPluginInstance& instance, const juce::File& file);

/** Reads a state file and restores it. Returns an error message, empty on success; a file that
    is unreadable or not a state of this plug-in (another root element) is refused before the
    plug-in sees it. */
juce::String loadStateFromFile (juce::AudioPluginInstance& instance, const juce::File& file);

//==============================================================================
/** True when every sample of every channel is finite. */
bool allFinite (const juce::AudioBuffer<float>& audio);

/** RMS over all channels of samples [start, start + length). */
double rms (const juce::AudioBuffer<float>& audio, int start, int length);
} // namespace jx::host
