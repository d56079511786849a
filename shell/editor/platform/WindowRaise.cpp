#include "WindowRaise.h"

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xlib.h>
#elif JUCE_WINDOWS
 #include <windows.h>
#endif

namespace jx
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

// The ancestor whose parent is the root window: the host's top-level (or its frame).
::Window topLevelAncestor (Display* display, ::Window window)
{
    for (int depth = 0; depth < 64; ++depth)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return 0;

        if (children != nullptr)
            XFree (children);

        if (parent == 0 || parent == root)
            return window;

        window = parent;
    }

    return window;
}
} // namespace

void raiseHostWindow (juce::Component& component)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return;

    const auto window = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());

    if (window == 0)
        return;

    // A private connection: the framework's own display is not reachable from here.
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    // The window may vanish at any moment; an X error must not end the host process.
    const auto previousHandler = XSetErrorHandler (ignoreXErrors);

    if (const auto top = topLevelAncestor (display, window); top != 0)
        XRaiseWindow (display, top);

    XSync (display, False);
    XSetErrorHandler (previousHandler);
    XCloseDisplay (display);
}
#elif JUCE_WINDOWS
void raiseHostWindow (juce::Component& component)
{
    if (auto* peer = component.getPeer())
        if (auto root = GetAncestor ((HWND) peer->getNativeHandle(), GA_ROOT))
            SetWindowPos (root, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}
#else
void raiseHostWindow (juce::Component&) {}
#endif
} // namespace jx
