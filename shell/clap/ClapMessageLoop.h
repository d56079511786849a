#pragma once

#include "ClapAbi.h"

#include <juce_events/juce_events.h>

namespace jx::clap
{
/**
    Runs the framework's message loop on the host's main thread. Until a host offers both its
    fd and timer services, a private background thread serves as the message thread (as the
    framework's VST3 client does before it gets a run loop). Once an instance attaches with a
    capable host, the framework's file descriptors (message queue, X11 display) are registered
    with that host and the host's main thread becomes the message thread; a slow timer also
    drains anything a missed wake-up left behind.

    One per module, shared by all instances through SharedResourcePointer; main thread only.
*/
class ClapMessageLoop
{
public:
    ClapMessageLoop();
    ~ClapMessageLoop();

    /** Offers an instance's host as the loop driver; returns false when it lacks the services. */
    bool attach (const clap_host* host);
    void detach (const clap_host* host);

    void onFd (int fd);
    void onTimer (const clap_host* host, clap_id timerId);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

/**
    On the message thread: delivers every message already queued (and any their delivery posts)
    before returning; the loop's other callbacks (the X11 display's) may run too. Safe inside a
    message callback. Elsewhere it does nothing.
*/
void deliverQueuedMessages();
} // namespace jx::clap
