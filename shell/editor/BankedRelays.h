#pragma once

#include "ParameterRelays.h"
#include "SharedNatives.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <span>

namespace jx
{
/** One banked control: its bank-A ID and the ID of its bank-B twin (the same plus "b"). */
struct BankIdPair
{
    const char* a;
    const char* b;
};

/** The program EQ's sixteen banked controls. */
extern const std::array<BankIdPair, 16> kivBankIds;

/** The versatile EQ's thirty-four banked controls. */
extern const std::array<BankIdPair, 34> vzBankIds;

/**
    The EQ editors' two banks behind one set of page controls. The banked relays always carry
    the bank-A IDs; this re-points their attachments to bank A or bank B, so the page's controls
    follow the chosen bank without re-binding. It also reads and writes a whole bank for the
    page's compare slots. Message thread only.
*/
class BankedRelays
{
public:
    BankedRelays (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& tree,
                  const ParameterRelays& relays, std::span<const BankIdPair> table);
    ~BankedRelays();

    /** The bank the panel edits: B only when "bank" is B and the channels are not linked. */
    [[nodiscard]] static bool bankViewIsB (const juce::AudioProcessorValueTreeState& tree);

    /** The bank-A IDs, whose relays the editor must leave to this object. */
    [[nodiscard]] static juce::StringArray bankAIds (std::span<const BankIdPair> table);

    /** Re-points every banked relay to bank B (true) or bank A. */
    void rebindBank (bool isB);

    /** Re-reads the bank view; true when it flipped (the relays then already follow it). */
    bool followBankView();

    [[nodiscard]] bool isEditingBankB() const noexcept { return editingBankB; }

    /** The plain value the panel shows for a banked control (0 when the parameter is missing). */
    [[nodiscard]] float readBankValue (const BankIdPair& pair) const;

    /** One bank as JSON text keyed by the bank-A IDs, whichever bank it is. */
    [[nodiscard]] juce::String getFilterBank (bool isB) const;

    /** Sets the bank's controls the JSON object names (by bank-A ID) as one preset-like change:
        all values land between two audio blocks, and the host sees one gesture per change.
        Anything but an object of finite numbers is ignored key by key. */
    void setFilterBank (bool isB, const juce::String& json);

    /** Longest JSON text setFilterBank reads; a bank is far shorter. */
    static constexpr int maxJsonLength = 1 << 16;

private:
    juce::RangedAudioParameter* find (const BankIdPair& pair, bool isB) const;

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& tree;
    const ParameterRelays& relays;
    std::span<const BankIdPair> table;
    bool editingBankB = false;

    std::vector<std::unique_ptr<juce::WebSliderParameterAttachment>> sliders;
    std::vector<std::unique_ptr<juce::WebComboBoxParameterAttachment>> combos;
    std::vector<std::unique_ptr<juce::WebToggleButtonParameterAttachment>> toggles;
};
/** Adds the page's bank natives, getFilterBank (isB) and setFilterBank (isB, JSON text), over
    the banks `banks` gives when a native runs (an editor makes its natives before its banks). */
void addBankNatives (std::vector<NamedNative>& natives, std::function<BankedRelays&()> banks);
} // namespace jx
