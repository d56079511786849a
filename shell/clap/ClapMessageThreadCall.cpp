#include "ClapMessageThreadCall.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <exception>

namespace jx::clap
{
namespace
{
constexpr int pickUpTimeoutMs = 5000;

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

void runOnMessageThread (const std::function<void()>& work)
{
    if (callerIsTheMessageThread())
    {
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
        if (call->claim (PendingCall::takenByCaller))
        {
            work();
            return;
        }

        call->finished.wait (-1);   // the message thread has it: wait however long it takes
    }

    if (call->failure != nullptr)
        std::rethrow_exception (call->failure);
}
} // namespace jx::clap
