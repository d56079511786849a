#include "ClapMessageThreadCall.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>

namespace jx::clap
{
namespace
{
constexpr int pickUpTimeoutMs = 5000;
constexpr int pollMs = 50;

std::recursive_mutex& messageThreadWork()
{
    static std::recursive_mutex mutex;
    return mutex;
}

std::atomic<bool> hostDrivesTheLoop { false };

/** One call, shared by the waiting caller and the message that carries it (which may outlive
    the caller when the caller gave up waiting). Whoever claims it first runs it. */
struct PendingCall
{
    enum Claim { open, takenByMessageThread, takenByCaller };

    explicit PendingCall (const std::function<void()>& w) : work (w) {}

    bool claim (Claim by)
    {
        auto expected = open;
        return claimedBy.compare_exchange_strong (expected, by);
    }

    void run() noexcept
    {
        try
        {
            work();
        }
        catch (...)
        {
            failure = std::current_exception();
        }
    }

    std::function<void()> work;
    std::atomic<Claim> claimedBy { open };
    std::exception_ptr failure;
    juce::WaitableEvent finished;
};

class PendingCallMessage final : public juce::CallbackMessage
{
public:
    explicit PendingCallMessage (std::shared_ptr<PendingCall> c) : call (std::move (c)) {}

    void messageCallback() override
    {
        const MessageThreadWork working;

        if (! call->claim (PendingCall::takenByMessageThread))
            return;

        call->run();
        call->finished.signal();
    }

private:
    std::shared_ptr<PendingCall> call;
};

bool callerIsTheMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager();
}
} // namespace

MessageThreadWork::MessageThreadWork()  { messageThreadWork().lock(); }
MessageThreadWork::~MessageThreadWork() { messageThreadWork().unlock(); }

void setHostDrivesMessageLoop (bool drives)
{
    hostDrivesTheLoop = drives;
}

void runOnMessageThread (const std::function<void()>& work)
{
    if (callerIsTheMessageThread())
    {
        // A thread holding the framework's message-manager lock has the message thread parked
        // inside a dispatch, which holds the mark: it must not wait for it.
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        std::optional<MessageThreadWork> working;

        if (mm != nullptr && mm->isThisTheMessageThread())
            working.emplace();

        work();
        return;
    }

    auto call = std::make_shared<PendingCall> (work);

    if (! (new PendingCallMessage (call))->post())
    {
        // The message loop is stopping and takes no more messages.
        work();
        return;
    }

    if (! call->finished.wait (pickUpTimeoutMs))
    {
        // Run here only while the host's main thread is stuck outside our code, and keep it
        // out until done; a message thread inside our code is waited for instead.
        bool finished = false;

        while (! finished)
        {
            if (hostDrivesTheLoop.load() && messageThreadWork().try_lock())
            {
                const std::unique_lock working (messageThreadWork(), std::adopt_lock);

                if (call->claim (PendingCall::takenByCaller))
                {
                    work();
                    return;
                }

                break;   // the message thread has it
            }

            finished = call->finished.wait (pollMs);
        }

        if (! finished)
            call->finished.wait (-1);   // wait however long it takes
    }

    if (call->failure != nullptr)
        std::rethrow_exception (call->failure);
}
} // namespace jx::clap
