#include "BankedEqEditor.h"

namespace jx
{
EditorDescription BankedEqEditor::withBanks (EditorDescription d, BankedEqEditor& self, std::span<const BankIdPair> bankTable)
{
    d.selfAttachedRelays = BankedRelays::bankAIds (bankTable);

    // The natives are called only once the page runs, long after construction.
    d.natives = [&self] (PluginEditor& editor)
    {
        auto natives = makeSharedNatives (editor.getContext());
        addBankNatives (natives, [&self]() -> BankedRelays& { return self.banks(); });
        return natives;
    };
    d.moreOptions = [&self] (juce::WebBrowserComponent::Options options, PluginEditor&)
    {
        return options.withEventListener ("uiReady", [&self] (const juce::var&) { self.pushResponse (true); });
    };
    return d;
}

BankedEqEditor::BankedEqEditor (juce::AudioProcessor& owner, juce::AudioProcessorValueTreeState& tree,
                                EditorDescription page, std::span<const BankIdPair> bankTable)
    : PluginEditor (owner, tree, withBanks (std::move (page), *this, bankTable)),
      bankRelays (std::make_unique<BankedRelays> (owner, tree, getRelays(), bankTable))
{
}

BankedEqEditor::~BankedEqEditor()
{
    stopTimer();
    // The bank attachments go before the relays and the browser they point at.
    bankRelays.reset();
}
} // namespace jx
