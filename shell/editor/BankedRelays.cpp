/*
 * Points one set of page controls at either of two parameter banks by dropping and remaking the
 * attachments between relays and parameters. The constructor and followBankView take the bank from
 * the tree and hand it to rebindBank, which records it in editingBankB for later comparisons and
 * single-value reads. Whole-bank reads and writes skip the attachments and go to the parameters of
 * the bank asked for, so they also work on the bank not on show. The natives at the end offer
 * those two calls to the page.
 */
#include "BankedRelays.h"

#include "FactoryPreset.h"

namespace jx
{
// The size must match the rows: with too few rows the rest would be pairs of null pointers, which
// the loops over the table would still visit.
const std::array<BankIdPair, 16> kivBankIds { {
    { "eqpin", "eqpinb" }, { "eqplowboost", "eqplowboostb" }, { "eqplowatten", "eqplowattenb" },
    { "eqplowfreq", "eqplowfreqb" }, { "eqphiboost", "eqphiboostb" }, { "eqpbandwidth", "eqpbandwidthb" },
    { "eqphifreq", "eqphifreqb" }, { "eqphiatten", "eqphiattenb" }, { "eqphiattenfreq", "eqphiattenfreqb" },
    { "meqin", "meqinb" }, { "meqlowpeak", "meqlowpeakb" }, { "meqlowfreq", "meqlowfreqb" },
    { "meqdip", "meqdipb" }, { "meqdipfreq", "meqdipfreqb" }, { "meqhipeak", "meqhipeakb" },
    { "meqhifreq", "meqhifreqb" },
} };

// The band number is pasted between string literals, which the compiler joins: JX_VZ_BAND (2)
// starts with { "b2on", "b2onb" } and gives seven pairs.
#define JX_VZ_BAND(n)                                                                                          \
    { "b" #n "on", "b" #n "onb" }, { "b" #n "freq", "b" #n "freqb" }, { "b" #n "gain", "b" #n "gainb" },       \
    { "b" #n "q", "b" #n "qb" }, { "b" #n "shape", "b" #n "shapeb" }, { "b" #n "dyn", "b" #n "dynb" },         \
    { "b" #n "thresh", "b" #n "threshb" }

// Six filter pairs and four bands of seven pairs make 34.
const std::array<BankIdPair, 34> vzBankIds { {
    { "hpon", "hponb" }, { "hpfreq", "hpfreqb" }, { "hpslope", "hpslopeb" },
    { "lpon", "lponb" }, { "lpfreq", "lpfreqb" }, { "lpslope", "lpslopeb" },
    JX_VZ_BAND (1), JX_VZ_BAND (2), JX_VZ_BAND (3), JX_VZ_BAND (4),
} };

#undef JX_VZ_BAND

namespace
{
float plainOf (const juce::RangedAudioParameter& parameter)
{
    // getValue is normalised to 0..1, so it goes through the parameter's own range.
    return parameter.convertFrom0to1 (parameter.getValue());
}

// A JSON value the bank takes: a finite number (or a switch's true/false).
std::optional<double> numberFrom (const juce::var& value)
{
    // Text is refused here because the cast below would turn even a word into a number, namely 0.
    if (! (value.isInt() || value.isInt64() || value.isDouble() || value.isBool()))
        return std::nullopt;

    const double x = (double) value;
    return std::isfinite (x) ? std::optional<double> (x) : std::nullopt;
}
} // namespace

// Only references and a span are kept, so the relays and the table's storage must outlive this
// object.
BankedRelays::BankedRelays (juce::AudioProcessor& owner, juce::AudioProcessorValueTreeState& parameters,
                            const ParameterRelays& editorRelays, std::span<const BankIdPair> bankTable)
    : processor (owner), tree (parameters), relays (editorRelays), table (bankTable)
{
    editingBankB = bankViewIsB (tree);
    rebindBank (editingBankB);
}

BankedRelays::~BankedRelays() = default;

bool BankedRelays::bankViewIsB (const juce::AudioProcessorValueTreeState& tree)
{
    const auto rounded = [&tree] (const char* id)
    {
        const auto* value = tree.getRawParameterValue (id);
        return value != nullptr ? juce::roundToInt (value->load()) : 0;
    };

    // A missing parameter reads as 0, which gives bank A. With "bank" at 1, a "channelmode" of 0
    // still gives A, while 2 gives B.
    return rounded ("bank") == 1 && rounded ("channelmode") != 0;
}

juce::StringArray BankedRelays::bankAIds (std::span<const BankIdPair> table)
{
    juce::StringArray ids;
    for (const auto& pair : table)
        ids.add (pair.a);
    return ids;
}

juce::RangedAudioParameter* BankedRelays::find (const BankIdPair& pair, bool isB) const
{
    return tree.getParameter (isB ? pair.b : pair.a);
}

void BankedRelays::rebindBank (bool isB)
{
    editingBankB = isB;
    // The old attachments go before new ones are made; otherwise a relay would be tied to both
    // banks and one move of a control would change both.
    sliders.clear();
    combos.clear();
    toggles.clear();

    // A new attachment sends its parameter's value to the relay, so the page's control snaps to
    // the chosen bank by itself.
    for (const auto& pair : table)
    {
        auto* parameter = find (pair, isB);
        if (parameter == nullptr)
            continue;

        // The relay is looked up by the bank-A ID even for bank B: the relay "hpfreq" then drives
        // the parameter "hpfreqb".
        if (auto* slider = relays.findSlider (pair.a))
            sliders.push_back (std::make_unique<juce::WebSliderParameterAttachment> (*parameter, *slider, nullptr));
        else if (auto* combo = relays.findCombo (pair.a))
            combos.push_back (std::make_unique<juce::WebComboBoxParameterAttachment> (*parameter, *combo, nullptr));
        else if (auto* toggle = relays.findToggle (pair.a))
            toggles.push_back (std::make_unique<juce::WebToggleButtonParameterAttachment> (*parameter, *toggle, nullptr));
    }
}

bool BankedRelays::followBankView()
{
    const bool isB = bankViewIsB (tree);
    // An unchanged view keeps its attachments, so this can be called repeatedly without resending
    // every control.
    if (isB == editingBankB)
        return false;

    rebindBank (isB);
    return true;
}

float BankedRelays::readBankValue (const BankIdPair& pair) const
{
    // Uses the bank the controls are attached to, which can differ from the tree's until
    // followBankView runs.
    const auto* parameter = find (pair, editingBankB);
    return parameter != nullptr ? plainOf (*parameter) : 0.0f;
}

juce::String BankedRelays::getFilterBank (bool isB) const
{
    juce::DynamicObject::Ptr bank (new juce::DynamicObject());

    // Bank-A keys for both banks let the text of one bank be given to setFilterBank for the other.
    for (const auto& pair : table)
        if (const auto* parameter = find (pair, isB))
            bank->setProperty (pair.a, (double) plainOf (*parameter));

    return juce::JSON::toString (juce::var (bank.get()), false, 15);
}

void BankedRelays::setFilterBank (bool isB, const juce::String& json)
{
    // Checked before parsing, so oversized text costs no parse.
    if (json.length() > maxJsonLength)
        return;

    const auto parsed = juce::JSON::parse (json);
    const auto* object = parsed.getDynamicObject();
    if (object == nullptr)
        return;

    FactoryPreset change { "bank", {} };
    juce::StringArray touched;

    for (const auto& pair : table)
    {
        const juce::Identifier key (pair.a);
        if (! object->hasProperty (key))
            continue;

        const auto value = numberFrom (object->getProperty (key));
        auto* parameter = find (pair, isB);
        if (! value || parameter == nullptr)
            continue;

        // Values stay plain here; applyFactoryPreset converts them to the parameter's 0..1 range.
        change.values.emplace_back (parameter->getParameterID(), (float) *value);
        touched.add (parameter->getParameterID());
    }

    if (change.values.empty())
        return;

    // The preset rule, keeping everything the bank does not name.
    juce::StringArray keep;
    // applyFactoryPreset returns each parameter outside the keep list to its default, so all
    // untouched ones must be listed. For { "hpfreq": 80 } sent to bank B, only "hpfreqb" is left
    // out, and "hpfreq" itself is kept.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! touched.contains (ranged->getParameterID()))
                keep.add (ranged->getParameterID());

    applyFactoryPreset (processor, tree, { change }, 0, keep);
}

void addBankNatives (std::vector<NamedNative>& natives, std::function<BankedRelays&()> banks)
{
    using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;
    natives.push_back ({ "getFilterBank", [banks] (const juce::Array<juce::var>& args, Completion done)
                         {
                             // A call without arguments reads bank A.
                             done (banks().getFilterBank (args.size() > 0 && (bool) args[0]));
                         } });
    natives.push_back ({ "setFilterBank", [banks] (const juce::Array<juce::var>& args, Completion done)
                         {
                             if (args.size() >= 2 && args[1].isString())
                                 banks().setFilterBank ((bool) args[0], args[1].toString());
                             // Completed even when the arguments were refused, so the page's
                             // promise does not stay pending.
                             done ({});
                         } });
}
} // namespace jx
