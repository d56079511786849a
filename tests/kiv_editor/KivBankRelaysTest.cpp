/*
 * Checks how the editor reads, writes and switches between the two parameter banks of the
 * processor. BankHost builds the processor, relays and bank machinery, counts gestures and can
 * record the parameter values. The tests pass banks as JSON keyed by bank A ids, whichever bank is
 * meant, and some compare snapshots taken before and after to catch stray changes. The last test
 * follows which bank is on view as the bank and channel mode parameters move.
 */
#include "plugins/kiv/processor/JxKivAudioProcessor.h"
#include "shell/editor/BankedRelays.h"
#include "tests/support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace jx;

namespace
{
/** A processor with the editor's relays and the bank machinery over them, without a web view. */
struct BankHost : juce::AudioProcessorListener
{
    // The constructor body runs once all members exist and the destructor body before any is
    // destroyed, so the processor is alive for both calls.
    BankHost() { processor->addListener (this); }
    ~BankHost() override { processor->removeListener (this); }

    float get (const char* id) { return host.get (id); }
    void set (const char* id, float v) { host.set (id, v); }

    /** Every plain value, to see what a call changed. */
    std::map<juce::String, float> snapshot()
    {
        std::map<juce::String, float> all;
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                all[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());
        return all;
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }

    // Order matters: JUCE must be running before the processor is created and until it is gone.
    // The relays and banks are built from the processor, so they come after it and are destroyed
    // first.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<kiv::JxKivAudioProcessor> processor = std::make_unique<kiv::JxKivAudioProcessor>();
    test::ProcessorHarness host { *processor };
    ParameterRelays relays { processor->getParameterTree() };
    BankedRelays banks { *processor, processor->getParameterTree(), relays, std::span (kivBankIds) };
    int gestures = 0;
};

juce::var parse (const juce::String& text)
{
    return juce::JSON::parse (text);
}
} // namespace

TEST (KivBanks, TablesPairEachIdWithItsBTwin)
{
    // A trailing b is the whole difference between the two ids, a rule the round trip test uses to
    // get from eqplowboostb to eqplowboost.
    for (const auto& pair : kivBankIds)
        EXPECT_EQ (juce::String (pair.b), juce::String (pair.a) + "b");
    for (const auto& pair : vzBankIds)
        EXPECT_EQ (juce::String (pair.b), juce::String (pair.a) + "b");
    EXPECT_STREQ (vzBankIds[6].a, "b1on");
    EXPECT_STREQ (vzBankIds[33].a, "b4thresh");
}

TEST (KivBanks, GetFilterBankKeysEitherBankByBankAIds)
{
    BankHost h;
    h.set ("eqplowboost", 3.0f);
    h.set ("eqplowboostb", 8.0f);
    h.set ("meqdipfreqb", 9.0f);
    h.set ("meqinb", 0.0f);

    const auto a = parse (h.banks.getFilterBank (false));
    const auto b = parse (h.banks.getFilterBank (true));
    EXPECT_EQ (a.getDynamicObject()->getProperties().size(), 16);
    EXPECT_NEAR ((double) a["eqplowboost"], 3.0, 1.0e-6);
    EXPECT_NEAR ((double) b["eqplowboost"], 8.0, 1.0e-6);
    EXPECT_EQ ((double) b["meqdipfreq"], 9.0);
    EXPECT_EQ ((double) b["meqin"], 0.0);
    // B ids must not leak into the text, because setFilterBank ignores them as keys and the copy
    // to the other bank would be lost.
    EXPECT_FALSE (b.hasProperty ("eqplowboostb"));
}

TEST (KivBanks, ABankCopiedThroughTheNativesRoundTrips)
{
    BankHost h;
    const std::pair<const char*, float> bankB[] = { { "eqplowboostb", 6.5f }, { "eqphifreqb", 1.0f }, { "eqpbandwidthb", 2.0f },
                                                     { "meqhipeakb", 4.0f }, { "eqpinb", 0.0f } };
    for (const auto& [id, v] : bankB)
        h.set (id, v);

    h.banks.setFilterBank (false, h.banks.getFilterBank (true));

    for (const auto& [id, v] : bankB)
    {
        const auto a = juce::String (id).dropLastCharacters (1);
        EXPECT_NEAR (h.get (a.toRawUTF8()), v, 1.0e-4) << a;
    }
    EXPECT_EQ (h.banks.getFilterBank (false), h.banks.getFilterBank (true));
}

TEST (KivBanks, SetFilterBankChangesOnlyWhatItNamesInTheChosenBankWithGestures)
{
    BankHost h;
    const auto before = h.snapshot();

    h.banks.setFilterBank (true, R"({"meqdip": 7, "eqphifreq": 99})");

    auto after = h.snapshot();
    EXPECT_NEAR (after["meqdipb"], 7.0f, 1.0e-4);
    EXPECT_EQ (after["eqphifreqb"], 6.0f);   // clamped into the range
    // Puts the two expected changes back, so that comparing the whole maps proves nothing else
    // moved, bank A included.
    after["meqdipb"] = before.at ("meqdipb");
    after["eqphifreqb"] = before.at ("eqphifreqb");
    EXPECT_EQ (after, before);
    // One gesture for each of the two named parameters.
    EXPECT_EQ (h.gestures, 2);   // the host can record the change
}

struct HostileCase
{
    const char* label;
    juce::String json;
};

class KivHostileBank : public ::testing::TestWithParam<HostileCase> {};

TEST_P (KivHostileBank, ChangesNothing)
{
    BankHost h;
    const auto before = h.snapshot();
    h.banks.setFilterBank (false, GetParam().json);
    h.banks.setFilterBank (true, GetParam().json);
    EXPECT_EQ (h.snapshot(), before);
    EXPECT_EQ (h.gestures, 0);
}

// Several cases pair a real id with a value that is not a finite number; 1e999 overflows a double.
// The unknownKeys case shows that ids with the b suffix are refused as keys even for bank B. The
// huge case holds a usable value of 7, and only its padding of 1 << 20 = 1048576 characters sets
// it apart from text that would be applied. Labels become test name suffixes, so they must stay
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P (
    Kiv, KivHostileBank,
    ::testing::Values (HostileCase { "notJson", "eqplowboost = 3" }, HostileCase { "array", "[3, 4]" },
                       HostileCase { "number", "5" }, HostileCase { "text", R"({"eqplowboost": "7"})" },
                       HostileCase { "null", R"({"eqplowboost": null})" }, HostileCase { "object", R"({"eqplowboost": {"v": 7}})" },
                       HostileCase { "list", R"({"eqplowboost": [7]})" }, HostileCase { "unknownKeys", R"({"input": 6, "eqplowboostb": 5, "bank": 1})" },
                       HostileCase { "notANumber", R"({"eqplowboost": NaN})" }, HostileCase { "infinite", R"({"eqplowboost": 1e999})" },
                       HostileCase { "empty", "" },
                       HostileCase { "huge", "{\"eqplowboost\": 7, \"pad\": \"" + juce::String::repeatedString ("x", 1 << 20) + "\"}" }),
    [] (const auto& testCase) { return std::string (testCase.param.label); });

TEST (KivBanks, TheBankViewIsBOnlyWhenBankBIsChosenAndTheChannelsAreNotLinked)
{
    BankHost h;
    h.set ("eqplowboost", 2.0f);
    h.set ("eqplowboostb", 9.0f);
    const BankIdPair lowBoost { "eqplowboost", "eqplowboostb" };

    h.set ("bank", 1.0f);
    // followBankView() reports a flip of the view, not which bank is on view.
    EXPECT_FALSE (h.banks.followBankView());   // linked: still bank A
    EXPECT_FALSE (h.banks.isEditingBankB());
    EXPECT_NEAR (h.banks.readBankValue (lowBoost), 2.0f, 1.0e-4);

    h.set ("channelmode", 1.0f);
    // Unlinking alone flips the view, since bank was already set to 1.
    EXPECT_TRUE (h.banks.followBankView());
    EXPECT_TRUE (h.banks.isEditingBankB());
    EXPECT_NEAR (h.banks.readBankValue (lowBoost), 9.0f, 1.0e-4);
    EXPECT_FALSE (h.banks.followBankView());   // no flip, no rebind

    h.set ("bank", 0.0f);
    EXPECT_TRUE (h.banks.followBankView());
    EXPECT_FALSE (h.banks.isEditingBankB());
}
