// The framework's X11 declarations are needed by its plug-in message thread.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ClapMessageLoop.h"
#include "ClapMessageThreadCall.h"

#include <juce_events/native/juce_EventLoopInternal_linux.h>
#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>

namespace jx::clap
{
namespace
{
constexpr uint32_t drainPeriodMs = 50;
constexpr int maxMessagesPerDrain = 256;

struct Driver
{
    const clap_host* host = nullptr;
    const clap_host_posix_fd_support* fds = nullptr;
    const clap_host_timer_support* timers = nullptr;
};

Driver driverFor (const clap_host* host)
{
    Driver d;
    d.host = host;

    if (host != nullptr && host->get_extension != nullptr)
    {
        d.fds = static_cast<const clap_host_posix_fd_support*> (host->get_extension (host, CLAP_EXT_POSIX_FD_SUPPORT));
        d.timers = static_cast<const clap_host_timer_support*> (host->get_extension (host, CLAP_EXT_TIMER_SUPPORT));
    }

    const bool usable = d.fds != nullptr && d.fds->register_fd != nullptr && d.fds->unregister_fd != nullptr
                     && d.timers != nullptr && d.timers->register_timer != nullptr && d.timers->unregister_timer != nullptr;
    return usable ? d : Driver {};
}
} // namespace

struct ClapMessageLoop::Impl final : private juce::LinuxEventLoopInternal::Listener
{
    Impl()  { juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this); }

    ~Impl() override
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        releaseDriver();
    }

    void fdCallbacksChanged() override
    {
        if (drivers.empty())
            return;

        syncFds();
    }

    void takeDriver()
    {
        if (drivers.empty())
            return;

        auto& d = drivers.front();

        if (! d.timers->register_timer (d.host, drainPeriodMs, &timerId))
            timerId = CLAP_INVALID_ID;

        syncFds();
    }

    void releaseDriver()
    {
        if (drivers.empty())
            return;

        auto& d = drivers.front();
        unregisterFds();

        if (timerId != CLAP_INVALID_ID)
            d.timers->unregister_timer (d.host, std::exchange (timerId, CLAP_INVALID_ID));
    }

    // Tells the host only what changed: the framework opens and closes descriptors inside our
    // own fd callbacks, while the host may be walking its table.
    void syncFds()
    {
        auto& d = drivers.front();
        const auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
        const auto isWanted = [&] (int fd) { return std::find (wanted.begin(), wanted.end(), fd) != wanted.end(); };

        for (auto it = registeredFds.begin(); it != registeredFds.end();)
        {
            if (isWanted (*it))
                ++it;
            else
            {
                d.fds->unregister_fd (d.host, *it);
                it = registeredFds.erase (it);
            }
        }

        for (auto fd : wanted)
            if (std::find (registeredFds.begin(), registeredFds.end(), fd) == registeredFds.end()
                && d.fds->register_fd (d.host, fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR))
                registeredFds.push_back (fd);
    }

    void unregisterFds()
    {
        auto& d = drivers.front();

        for (auto fd : registeredFds)
            d.fds->unregister_fd (d.host, fd);

        registeredFds.clear();
    }

    static void makeThisTheMessageThread()
    {
        // The framework reads the message thread's id without its lock in places, so it is only
        // written when it really changes.
        auto* mm = juce::MessageManager::getInstance();

        if (! mm->isThisTheMessageThread())
            mm->setCurrentThreadAsMessageThread();
    }

    void drain()
    {
        const MessageThreadWork working;
        makeThisTheMessageThread();

        for (int i = 0; i < maxMessagesPerDrain; ++i)
            if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
                break;
    }

    juce::SharedResourcePointer<juce::detail::MessageThread> messageThread;
    std::vector<Driver> drivers;
    std::vector<int> registeredFds;
    clap_id timerId = CLAP_INVALID_ID;
};

ClapMessageLoop::ClapMessageLoop() : impl (std::make_unique<Impl>()) {}

ClapMessageLoop::~ClapMessageLoop() = default;

bool ClapMessageLoop::attach (const clap_host* host)
{
    const auto driver = driverFor (host);

    if (driver.host == nullptr)
        return false;

    if (! impl->drivers.empty())
    {
        impl->drivers.push_back (driver);
        return true;
    }

    // From here on the host's main thread is the message thread. Our own thread stops first: it
    // reads the drivers when the framework's file descriptors change.
    if (impl->messageThread->isRunning())
        impl->messageThread->stop();

    Impl::makeThisTheMessageThread();
    impl->drivers.push_back (driver);
    impl->takeDriver();
    setHostDrivesMessageLoop (true);
    return true;
}

void ClapMessageLoop::detach (const clap_host* host)
{
    auto& drivers = impl->drivers;
    const auto it = std::find_if (drivers.begin(), drivers.end(), [host] (const Driver& d) { return d.host == host; });

    if (it == drivers.end())
        return;

    if (it == drivers.begin())
    {
        impl->releaseDriver();
        drivers.erase (it);
        impl->takeDriver();
    }
    else
    {
        drivers.erase (it);
    }

    // Back to our own message thread until another capable host attaches.
    if (drivers.empty())
        setHostDrivesMessageLoop (false);

    if (drivers.empty() && ! impl->messageThread->isRunning())
        impl->messageThread->start();
}

void ClapMessageLoop::onFd (int fd)
{
    // Only a host that drives the loop may run its callbacks; otherwise our own thread does.
    if (impl->drivers.empty())
        return;

    const MessageThreadWork working;
    Impl::makeThisTheMessageThread();
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

void ClapMessageLoop::onTimer (const clap_host* host, clap_id timerId)
{
    if (! impl->drivers.empty() && impl->drivers.front().host == host && timerId == impl->timerId)
        impl->drain();
}

void deliverQueuedMessages()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || ! mm->isThisTheMessageThread())
        return;

    // The queue's fd callback delivers until the queue is empty, so the marker arrives last.
    // The loop's own dispatch is not reentrant; single fd callbacks are, and the others
    // (the X11 display) may run before the queue's, which only delivers more.
    auto delivered = std::make_shared<bool> (false);

    if (! juce::MessageManager::callAsync ([delivered] { *delivered = true; }))
        return;

    for (auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
    {
        if (*delivered)
            break;

        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    }
}
} // namespace jx::clap
