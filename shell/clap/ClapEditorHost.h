#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace jx::clap
{
/**
    The component that carries the processor's editor into the host's X11 window. Sizes given
    to and taken from the host are in physical pixels; the editor works in logical ones.
*/
class ClapEditorHost final : public juce::Component
{
public:
    using ResizeRequest = std::function<void (uint32_t width, uint32_t height)>;

    ClapEditorHost (juce::AudioProcessor& processor, ResizeRequest onEditorResized);
    ~ClapEditorHost() override;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    bool attachToParent (unsigned long x11Window);
    void getPhysicalSize (uint32_t& width, uint32_t& height) const;
    bool setPhysicalSize (uint32_t width, uint32_t height);
    void adjustPhysicalSize (uint32_t& width, uint32_t& height) const;
    bool isResizable() const;

    void resized() override;
    void childBoundsChanged (juce::Component*) override;

private:
    float scale() const;

    juce::AudioProcessor& processor;
    ResizeRequest onEditorResized;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool resizingFromHost = false;
};
} // namespace jx::clap
