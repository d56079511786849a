/*
 * Opens a VST3 or CLAP file as one JUCE instance type and drives it: it sets up buses, renders
 * audio in blocks, sets parameters from text and moves state to and from files. Assignments run
 * through applyAssignments to findParameter, which matches ids found in the plug-in's own saved
 * XML, and on to setPlainValue, which turns text into a normalised value. State calls unwrap and
 * rebuild the VST3 envelope, so callers see the plug-in's own bytes for either format. An instance
 * has to be loaded and then prepared before it renders. Failures come back as null, false or a
 * message.
 */
#include "PluginLoader.h"

#include "ClapPluginLoader.h"

#include "shell/processor/StateBlockGuard.h"

namespace jx::host
{
//==============================================================================
static juce::File findVst3Bundle (juce::File file)
{
    // Accept the bundle folder itself or any file inside it (e.g. the shared library).
    for (auto candidate = file; candidate != candidate.getParentDirectory(); candidate = candidate.getParentDirectory())
        if (candidate.hasFileExtension (".vst3"))
            return candidate;

    // The loop stops at the file system root, which is its own parent, so an empty File means no
    // .vst3 folder was found on the way up.
    return {};
}

// Scans the bundle and creates the first type it lists, even when the bundle holds several.
static std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle,
                                                            double sampleRate,
                                                            int maximumBlockSize,
                                                            juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return {};
    }

    auto instance = format.createInstanceFromDescription (*types.getFirst(), sampleRate, maximumBlockSize, error);

    // Callers may rely on a null result coming with a message, so one is supplied when JUCE left
    // none.
    if (instance == nullptr && error.isEmpty())
        error = "the VST3 plug-in in " + bundle.getFullPathName() + " could not be created";

    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& path,
                                                       double sampleRate,
                                                       int maximumBlockSize,
                                                       juce::String& error)
{
    // The fallback messages are written only while error is empty, so text left from an earlier
    // call would hide them.
    error.clear();

    if (! path.exists())
    {
        error = "no such file: " + path.getFullPathName();
        return {};
    }

    if (path.hasFileExtension (".clap"))
    {
        auto instance = loadClapPlugin (path, sampleRate, maximumBlockSize, error);

        if (instance == nullptr && error.isEmpty())
            error = "the CLAP plug-in in " + path.getFullPathName() + " could not be created";

        return instance;
    }

    // A library inside the bundle works too: Foo.vst3/Contents/x86_64-linux/Foo.so resolves to
    // Foo.vst3.
    if (auto bundle = findVst3Bundle (path); bundle != juce::File())
        return loadVst3 (bundle, sampleRate, maximumBlockSize, error);

    error = "not a .vst3 or .clap plug-in: " + path.getFullPathName();
    return {};
}

juce::String formatName (const juce::AudioPluginInstance& instance)
{
    const auto description = instance.getPluginDescription();

    if (description.pluginFormatName.isNotEmpty())
        return description.pluginFormatName;

    // Without a format name the file extension decides, and whatever is not .clap counts as VST3.
    // isVst3 uses this answer to choose how state is wrapped.
    return description.fileOrIdentifier.endsWithIgnoreCase (".clap") ? "CLAP" : "VST3";
}

static bool isVst3 (const juce::AudioPluginInstance& instance)
{
    return formatName (instance) == "VST3";
}

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> FakePlayHead::getPosition() const
{
    PositionInfo info;
    info.setTimeInSamples (position);
    info.setTimeInSeconds ((double) position / sampleRate);
    info.setIsPlaying (playing);
    info.setBpm (120.0);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature {});
    // At 120 bpm a second holds two quarter notes: sample 24000 at 48 kHz is 0.5 s and PPQ
    // position 1.0. The tempo set above and the factor 2.0 have to change together.
    info.setPpqPosition ((double) position / sampleRate * 2.0);
    return info;
}

//==============================================================================
bool tryBusesLayout (juce::AudioPluginInstance& instance,
                     const juce::AudioChannelSet& input,
                     const juce::AudioChannelSet& output)
{
    // Edits a copy of the layout, and only the first bus on each side; further buses such as a
    // side chain keep their current channel sets.
    auto layout = instance.getBusesLayout();

    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;

    layout.inputBuses.getReference (0) = input;
    layout.outputBuses.getReference (0) = output;

    // A running plug-in may not change its buses; hosts stop it first.
    instance.releaseResources();
    // The instance is already released here even if the layout is refused, so prepareToPlay has to
    // run before the next processBlock.
    return instance.setBusesLayout (layout);
}

bool prepareInstance (juce::AudioPluginInstance& instance, int numChannels, double sampleRate, int blockSize)
{
    const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);

    // The channel count is tested before tryBusesLayout, so a count other than 1 or 2 leaves the
    // instance untouched.
    if (numChannels < 1 || numChannels > 2 || ! tryBusesLayout (instance, set, set))
        return false;

    // Rate and block size are stored first, so a plug-in that asks for them inside prepareToPlay
    // gets the new values.
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);
    return true;
}

// Processes audio in place. 1000 samples with a block size of 512 give one block of 512 and one of
// 488. beforeBlock runs before the block's input is copied, so parameter changes made there apply
// from that block on.
void renderInBlocks (juce::AudioPluginInstance& instance,
                     juce::AudioBuffer<float>& audio,
                     int blockSize,
                     FakePlayHead* playHead,
                     const std::function<void (int firstSample)>& beforeBlock)
{
    // The loop steps by blockSize, so it has to be positive for the render to end.
    jassert (blockSize > 0);
    const auto channels = audio.getNumChannels();
    // processBlock uses one buffer for input and output, so it needs as many channels as the
    // larger side. Channels that audio lacks go in silent, and their output is dropped.
    const auto bufferChannels = juce::jmax (channels,
                                            instance.getTotalNumInputChannels(),
                                            instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (bufferChannels, blockSize);
    juce::MidiBuffer midi;

    instance.setPlayHead (playHead);

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const auto n = juce::jmin (blockSize, audio.getNumSamples() - start);

        if (beforeBlock)
            beforeBlock (start);

        // The last argument keeps the existing allocation, so a shorter final block only changes
        // the reported size.
        block.setSize (bufferChannels, n, false, false, true);

        for (int ch = 0; ch < bufferChannels; ++ch)
        {
            if (ch < channels)
                block.copyFrom (ch, 0, audio, ch, start, n);
            else
                block.clear (ch, 0, n);
        }

        instance.processBlock (block, midi);
        // The plug-in may have written MIDI output into this buffer, which would otherwise be its
        // input in the next block.
        midi.clear();

        for (int ch = 0; ch < channels; ++ch)
            audio.copyFrom (ch, start, block, ch, 0, n);

        // Advancing after processBlock lets the plug-in see the position of the block's first
        // sample.
        if (playHead != nullptr)
            playHead->advance (n);
    }

    // The play head belongs to the caller and may be gone after this call, so the instance must
    // not keep the pointer.
    instance.setPlayHead (nullptr);
}

//==============================================================================
static juce::String hostIdOf (const juce::AudioProcessorParameter& parameter)
{
    // Hosted parameters carry the id the format gave them; others are identified by their index as
    // text.
    if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        return hosted->getParameterID();

    return juce::String (parameter.getParameterIndex());
}

// JUCE's VST3 wrapper hashes a string id to a number, and the flag decides whether the top bit is
// cleared. The host cannot tell which form the plug-in uses, so both are tried.
bool hostIdMatches (const juce::String& hostId, const juce::String& id)
{
    if (hostId == id)
        return true;

    // The VST3 client turns the plug-in's identifier into a number.
    for (const auto compatible : { true, false })
        if (hostId == juce::String (juce::VST3ClientExtensions::convertJuceParameterId (id, compatible)))
            return true;

    return false;
}

// Pairs each parameter with the readable id from the plug-in's saved XML. An entry keeps its host
// id when the state is not XML or no direct child has a matching id attribute. The parameter
// pointers are valid only as long as the instance.
std::vector<ParameterEntry> listParameters (juce::AudioPluginInstance& instance)
{
    std::vector<ParameterEntry> entries;

    for (auto* parameter : instance.getParameters())
        entries.push_back ({ parameter, hostIdOf (*parameter) });

    // The unwrapped state is needed here: for VST3, the host block would show only the envelope's
    // elements.
    const auto block = savePluginState (instance);

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
    {
        for (auto* element : xml->getChildIterator())
        {
            const auto id = element->getStringAttribute ("id");

            if (id.isEmpty())
                continue;

            // Matches against the host id afresh, because entry.id may already have been replaced
            // by an earlier element.
            for (auto& entry : entries)
                if (hostIdMatches (hostIdOf (*entry.parameter), id))
                    entry.id = id;
        }
    }

    return entries;
}

// Goes through all ids before any display name, so a parameter named like another one's id cannot
// be picked first. Names ignore case, and the first match wins. The list is rebuilt on each call,
// which saves the plug-in's state again.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id)
{
    const auto entries = listParameters (instance);

    for (const auto& entry : entries)
        if (entry.id == id || hostIdOf (*entry.parameter) == id)
            return entry.parameter;

    for (const auto& entry : entries)
        if (entry.parameter->getName (256).equalsIgnoreCase (id))
            return entry.parameter;

    return nullptr;
}

//==============================================================================
static std::optional<bool> parseSwitchWord (const juce::String& text)
{
    const auto word = text.trim().toLowerCase();

    if (word == "on" || word == "true" || word == "yes")
        return true;

    if (word == "off" || word == "false" || word == "no")
        return false;

    // Distinct from false: the text is not a switch word, and the caller may try another reading.
    return std::nullopt;
}

// A decimal number ("-6", "0.25", "1e-3"), optionally followed by a unit ("dB", "%", "Hz").
static std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    // These pointers refer into trimmed, which has to stay alive and unchanged while p moves. The
    // terminating zero ends every scan.
    const auto* start = trimmed.toRawUTF8();
    const auto* p = start;
    const auto digits = [&p]
    {
        int count = 0;

        for (; *p >= '0' && *p <= '9'; ++p)
            ++count;

        return count;
    };

    if (*p == '+' || *p == '-')
        ++p;

    // Digits on both sides of the point are added up, so "5." and ".5" pass while "-" and "." do
    // not.
    auto mantissaDigits = digits();

    if (*p == '.')
    {
        ++p;
        mantissaDigits += digits();
    }

    if (mantissaDigits == 0)
        return std::nullopt;

    if (*p == 'e' || *p == 'E')
    {
        // Remembers where the letter stood, so that without exponent digits it can be handed back
        // to the unit.
        const auto* exponent = p++;

        if (*p == '+' || *p == '-')
            ++p;

        if (digits() == 0)
            p = exponent;   // "5 eV": the letter belongs to the unit
    }

    // What follows the number must be empty or start with a letter or a percent sign. "-6 dB"
    // gives -6, while "1/4" and "3:1" are refused instead of being read as 1 and 3.
    const auto unit = juce::String (juce::CharPointer_UTF8 (p)).trim();

    if (unit.isNotEmpty() && ! juce::CharacterFunctions::isLetter (unit[0]) && unit[0] != '%')
        return std::nullopt;

    // The consumed part is plain ASCII, so the byte distance is also the character count.
    const auto value = juce::String (juce::CharPointer_UTF8 (start), (size_t) (p - start)).getDoubleValue();
    // An exponent too large for a double, as in "1e999", is treated as no number.
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}

// Reads a position back through the parameter's own text, with switch words becoming 1 or 0. The
// search and the check in closeTo both work on these values.
std::optional<double> plainValue (const juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    const auto text = parameter.getText (normalisedValue, 64);

    if (const auto word = parseSwitchWord (text))
        return *word ? 1.0 : 0.0;

    return parseNumber (text);
}

// Discrete parameters with more steps are handled as numbers, which also bounds the getText calls
// made in choiceNames.
static constexpr int maximumChoices = 128;

juce::StringArray choiceNames (const juce::AudioProcessorParameter& parameter)
{
    const auto steps = parameter.getNumSteps();

    // An empty result means "not a choice". Refusing fewer than two steps also keeps steps - 1
    // from being zero below.
    if (! parameter.isDiscrete() || steps < 2 || steps > maximumChoices)
        return {};

    // Steps that read as numbers counting up by one are a switch or an integer; any other
    // labels, numeric ones included ("3.75", "7.5", "15"), name the entries of a choice.
    juce::StringArray names;
    bool countsUp = true;
    std::optional<double> previous;

    for (int i = 0; i < steps; ++i)
    {
        const auto position = (float) i / (float) (steps - 1);
        names.add (parameter.getText (position, 64));
        // "Off", "60 Hz", "100 Hz" is a list of choices, not a stepped number: a switch word
        // reads as a number only on a two-state parameter.
        const auto value = steps > 2 ? parseNumber (names[i]) : plainValue (parameter, position);
        // Once false, this stays false. "1", "2", "3" count up and "Off", "On" read as 0 and 1, so
        // both give an empty list; "3.75", "7.5", "15" fail at the second step and are kept as
        // labels.
        countsUp = countsUp && value && (! previous || juce::exactlyEqual (*value, *previous + 1.0));
        previous = value;
    }

    return countsUp ? juce::StringArray() : names;
}

static std::optional<float> choicePosition (const juce::StringArray& names, const juce::String& text)
{
    // Needs at least two names, which choiceNames guarantees for a list that is not empty. Index 1
    // of three names gives 0.5.
    const auto position = [&] (int index) { return (float) index / (float) (names.size() - 1); };

    if (const auto index = names.indexOf (text.trim(), true); index >= 0)
        return position (index);

    if (const auto number = parseNumber (text))
    {
        // A bare whole number in range is an index: "3" is the fourth choice, not "3k".
        const bool isIndex = juce::exactlyEqual (*number, std::round (*number)) && *number >= 0.0 && *number < names.size();
        if (isIndex && text.trim().containsOnly ("0123456789"))
            return position ((int) *number);

        // Compares values rather than spelling: with "3.75", "7.5", "15" the text "7.50" finds the
        // second label and gives 0.5.
        for (int i = 0; i < names.size(); ++i)
            if (parseNumber (names[i]) == number)
                return position (i);

        // Whole numbers written another way, such as "2.0", become an index only after no label
        // had that value.
        if (isIndex)
            return position ((int) *number);
    }

    return std::nullopt;
}

// Falls back to searching the normalised range through the parameter's own text, for plug-ins
// whose text-to-value conversion is missing; plain values rise with normalised ones.
static std::optional<float> searchNormalised (const juce::AudioProcessorParameter& parameter, double target)
{
    float low = 0.0f, high = 1.0f;
    const auto lowValue = plainValue (parameter, low), highValue = plainValue (parameter, high);

    // Bisection needs readable ends and a rising range; otherwise there is no result.
    if (! lowValue || ! highValue || *highValue < *lowValue)
        return std::nullopt;

    // Targets outside the range settle on the nearer end.
    if (target <= *lowValue)  return low;
    if (target >= *highValue) return high;

    // Throughout, low reads below the target and high reads at or above it. For a linear 0 to 10
    // range and target 2.5, the middle 0.5 reads 5 and becomes high, then 0.25 reads 2.5 and
    // becomes high, and low closes in on 0.25.
    for (int i = 0; i < 40; ++i)
    {
        const auto middle = 0.5f * (low + high);
        const auto value = plainValue (parameter, middle);

        if (! value)
            return std::nullopt;

        (*value < target ? low : high) = middle;
    }

    return 0.5f * (low + high);
}

static bool closeTo (std::optional<double> value, double target, const juce::AudioProcessorParameter& parameter)
{
    if (! value)
        return false;

    const auto low = plainValue (parameter, 0.0f).value_or (0.0);
    const auto high = plainValue (parameter, 1.0f).value_or (1.0);
    // A request beyond the range counts as met by the end value. The min and max also allow ranges
    // that fall as the position rises.
    const auto clamped = juce::jlimit (juce::jmin (low, high), juce::jmax (low, high), target);
    // A thousandth of the span absorbs rounding in the text: -60 to 12 dB allows 0.072. The lower
    // bound serves very small ranges.
    const auto tolerance = juce::jmax (1.0e-4, std::abs (high - low) * 1.0e-3);
    return std::abs (*value - clamped) <= tolerance;
}

// Tries choice labels, then switch words, then numbers. On false the parameter has not been
// touched.
bool setPlainValue (juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    std::optional<float> normalised;

    if (const auto names = choiceNames (parameter); ! names.isEmpty())
    {
        // A choice does not fall through to the other readings: text that fits neither label nor
        // index is refused.
        normalised = choicePosition (names, text);
    }
    else if (const auto word = parseSwitchWord (text))
    {
        normalised = *word ? 1.0f : 0.0f;
    }
    else if (const auto number = parseNumber (text))
    {
        // The plug-in's conversion is trusted only if its result reads back close to the requested
        // number; otherwise the range is searched.
        const auto converted = juce::jlimit (0.0f, 1.0f, parameter.getValueForText (text.trim()));
        normalised = closeTo (plainValue (parameter, converted), *number, parameter)
                         ? std::optional<float> (converted)
                         : searchNormalised (parameter, *number);
    }

    if (! normalised)
        return false;

    // JUCE expects a host-notifying change to sit between the begin and end of a gesture.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (*normalised);
    parameter.endChangeGesture();
    return true;
}

// Applies id=value items in order and returns an empty string on success. It stops at the first
// bad item, and those before it stay applied.
juce::String applyAssignments (juce::AudioPluginInstance& instance, const juce::StringArray& assignments)
{
    for (const auto& assignment : assignments)
    {
        // Splits at the first equals sign, so a value may itself contain one.
        const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = assignment.fromFirstOccurrenceOf ("=", false, false).trim();

        if (! assignment.contains ("=") || id.isEmpty() || value.isEmpty())
            return "expected id=value, got '" + assignment + "'";

        auto* parameter = findParameter (instance, id);

        if (parameter == nullptr)
            return "unknown parameter '" + id + "'";

        if (! setPlainValue (*parameter, value))
            return "'" + value + "' is not a value for parameter '" + id + "'";
    }

    return {};
}

//==============================================================================
juce::MemoryBlock saveState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return block;
}

// Takes the block as saveState returns it, envelope included; bare plug-in bytes go through
// restorePluginState.
void restoreState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& hostBlock)
{
    instance.setStateInformation (hostBlock.getData(), (int) hostBlock.getSize());
}

// The framework's VST3 hosting keeps the component's state block base64-coded in an XML
// envelope; other formats hand the plug-in's bytes through unchanged.
static constexpr const char* vst3Envelope = "VST3PluginState";
static constexpr const char* vst3ComponentState = "IComponent";

juce::MemoryBlock savePluginState (juce::AudioPluginInstance& instance)
{
    auto block = saveState (instance);

    if (! isVst3 (instance))
        return block;

    juce::MemoryBlock component;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        if (auto* element = xml->getChildByName (vst3ComponentState))
            component.fromBase64Encoding (element->getAllSubText());

    // Empty when the host block is not XML or has no component element.
    return component;
}

void restorePluginState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& pluginBlock)
{
    if (! isVst3 (instance))
    {
        restoreState (instance, pluginBlock);
        return;
    }

    juce::XmlElement envelope (vst3Envelope);
    // This is JUCE's own base64 form with the byte count in front, which fromBase64Encoding in
    // savePluginState reads back.
    envelope.createNewChildElement (vst3ComponentState)->addTextElement (pluginBlock.toBase64Encoding());

    juce::MemoryBlock hostBlock;
    juce::AudioProcessor::copyXmlToBinary (envelope, hostBlock);
    restoreState (instance, hostBlock);
}

bool saveStateToFile (juce::AudioPluginInstance& instance, const juce::File& file)
{
    auto block = savePluginState (instance);

    // Keep just the XML block, so a file saved through one format loads through the other.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
    {
        // Writing the parsed XML again drops any bytes that followed it in the block. State that
        // is not XML goes to the file unchanged.
        block.reset();
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    }

    // The empty check has to come first, because replaceWithData deletes the target file when
    // given no bytes.
    return ! block.isEmpty() && file.replaceWithData (block.getData(), block.getSize());
}

juce::String loadStateFromFile (juce::AudioPluginInstance& instance, const juce::File& file)
{
    juce::MemoryBlock block;

    if (! file.existsAsFile() || ! file.loadFileAsData (block))
        return "cannot read " + file.getFullPathName();

    // The file is read before the plug-in sees it; the framework's parser must not meet a
    // hostile one either.
    if (! isPlainStateBlock (block.getData(), block.getSize()))
        return file.getFullPathName() + " is not a state file of " + instance.getName();

    // The plug-in's present state shows which root tag it writes, and a file with another tag is
    // refused. If that state is not XML, there is no tag to compare and this check is skipped.
    const auto current = savePluginState (instance);
    const auto expected = juce::AudioProcessor::getXmlFromBinary (current.getData(), (int) current.getSize());
    const auto stored = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (expected != nullptr && (stored == nullptr || stored->getTagName() != expected->getTagName()))
        return file.getFullPathName() + " is not a state file of " + instance.getName();

    // setStateInformation returns nothing, so the empty string means the state was handed over,
    // not that the plug-in accepted it.
    restorePluginState (instance, block);
    return {};
}

//==============================================================================
bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const auto* samples = audio.getReadPointer (ch);

        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                return false;
    }

    // A buffer without samples also ends up here and counts as finite.
    return true;
}

double rms (const juce::AudioBuffer<float>& audio, int start, int length)
{
    // start is limited first because the room left for length depends on it: in 1000 samples,
    // start 900 and length 200 leave 100.
    start = juce::jlimit (0, audio.getNumSamples(), start);
    length = juce::jlimit (0, audio.getNumSamples() - start, length);

    if (length == 0 || audio.getNumChannels() == 0)
        return 0.0;

    double sum = 0.0;

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const auto* samples = audio.getReadPointer (ch, start);

        for (int i = 0; i < length; ++i)
            sum += (double) samples[i] * samples[i];
    }

    // One mean over the samples of all channels: a stereo buffer with one channel at 1.0 and the
    // other silent gives about 0.707.
    return std::sqrt (sum / (double) (length * audio.getNumChannels()));
}
} // namespace jx::host
