#pragma once

#include "BankedRelays.h"
#include "PluginEditor.h"

namespace jx
{
/**
    An EQ editor with two banks behind one set of page controls: it owns the BankedRelays that
    re-point the banked controls, adds the bank natives to the page, and sends the response curve
    when the page reports "uiReady". Each EQ supplies its page, its bank table and its curve.
*/
class BankedEqEditor : public PluginEditor
{
public:
    ~BankedEqEditor() override;

    BankedRelays& banks() noexcept { return *bankRelays; }

    /** Sends the response when its inputs changed (always when forced); true when sent. */
    virtual bool pushResponse (bool force) = 0;

protected:
    BankedEqEditor (juce::AudioProcessor& owner, juce::AudioProcessorValueTreeState& tree,
                    EditorDescription page, std::span<const BankIdPair> bankTable);

    /** False only while the editor is being torn down. */
    bool hasBanks() const noexcept { return bankRelays != nullptr; }

private:
    static EditorDescription withBanks (EditorDescription d, BankedEqEditor& self, std::span<const BankIdPair> bankTable);

    std::unique_ptr<BankedRelays> bankRelays;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BankedEqEditor)
};
} // namespace jx
