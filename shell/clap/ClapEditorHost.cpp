/*
 * Carries the processor's editor inside a component embedded in an X11 window, and converts
 * between the host's physical pixels and logical sizes. A size travels one of two ways:
 * setPhysicalSize() resizes this component and resized() hands the size to the editor, or the
 * editor resizes itself and childBoundsChanged() follows it and reports the new size.
 * resizingFromHost tells the two apart, so a host's resize is not sent back to it as a request.
 */
#include "ClapEditorHost.h"

namespace jx::clap
{
ClapEditorHost::ClapEditorHost (juce::AudioProcessor& p, ResizeRequest onResized)
    : processor (p), onEditorResized (std::move (onResized))
{
    setOpaque (true);
    editor.reset (processor.createEditorIfNeeded());

    if (editor != nullptr)
    {
        addAndMakeVisible (*editor);
        setSize (juce::jmax (1, editor->getWidth()), juce::jmax (1, editor->getHeight()));
    }
}

ClapEditorHost::~ClapEditorHost()
{
    if (editor != nullptr)
    {
        // Open menus may belong to the editor, so they go first. The processor keeps a pointer to
        // its active editor and must be told before the object is deleted.
        juce::PopupMenu::dismissAllActiveMenus();
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
}

float ClapEditorHost::scale() const
{
    // There is no peer until attachToParent() has run; a size asked for earlier uses the primary
    // display's scale.
    if (auto* peer = getPeer())
        return (float) peer->getPlatformScaleFactor();

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return (float) display->scale;

    return 1.0f;
}

bool ClapEditorHost::attachToParent (unsigned long x11Window)
{
    if (editor == nullptr || x11Window == 0)
        return false;

    addToDesktop (0, reinterpret_cast<void*> (x11Window));
    setVisible (true);
    return true;
}

void ClapEditorHost::getPhysicalSize (uint32_t& width, uint32_t& height) const
{
    const auto s = scale();
    width = (uint32_t) juce::roundToInt ((float) getWidth() * s);
    height = (uint32_t) juce::roundToInt ((float) getHeight() * s);
}

void ClapEditorHost::adjustPhysicalSize (uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr)
        return;

    const auto s = scale();
    // At scale 1.5, 900 x 600 physical becomes 600 x 400 logical; if the constrainer widens that
    // to 640, the host gets 960 x 600 back.
    auto bounds = juce::Rectangle<int> (juce::roundToInt ((float) width / s), juce::roundToInt ((float) height / s));

    if (auto* constrainer = editor->getConstrainer())
    {
        auto limits = editor->getBounds();
        // The flags mark the bottom and right edges as the ones being dragged.
        constrainer->checkBounds (bounds, limits, juce::Desktop::getInstance().getDisplays().getTotalBounds (true),
                                  false, false, true, true);
    }

    width = (uint32_t) juce::roundToInt ((float) bounds.getWidth() * s);
    height = (uint32_t) juce::roundToInt ((float) bounds.getHeight() * s);
}

bool ClapEditorHost::setPhysicalSize (uint32_t width, uint32_t height)
{
    if (editor == nullptr)
        return false;

    const auto s = scale();
    // setSize() calls resized() before it returns, so the flag has to be set around it.
    const juce::ScopedValueSetter<bool> fromHost (resizingFromHost, true);
    setSize (juce::roundToInt ((float) width / s), juce::roundToInt ((float) height / s));
    return true;
}

bool ClapEditorHost::isResizable() const
{
    return editor != nullptr && editor->isResizable();
}

void ClapEditorHost::resized()
{
    if (editor != nullptr && resizingFromHost)
        editor->setBounds (getLocalBounds());
}

void ClapEditorHost::childBoundsChanged (juce::Component* child)
{
    if (child != editor.get() || resizingFromHost)
        return;

    // The editor resized itself: follow it and ask the host for the room.
    setSize (juce::jmax (1, editor->getWidth()), juce::jmax (1, editor->getHeight()));
    uint32_t w = 0, h = 0;
    getPhysicalSize (w, h);

    if (onEditorResized)
        onEditorResized (w, h);
}
} // namespace jx::clap
