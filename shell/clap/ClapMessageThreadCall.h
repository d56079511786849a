#pragma once

#include <functional>
#include <optional>
#include <type_traits>

namespace jx::clap
{
/**
    Runs `work` on the framework's message thread and waits for it; exceptions come back to the
    caller. Runs it straight away when the caller is the message thread or holds its lock.

    The processor, its parameter tree and the editor own timers and listeners that the message
    thread serves, so they are made, changed and destroyed there even when the host's main
    thread is another one (a host without fd and timer services).

    Should the message thread not pick the call up within a few seconds (a host that blocks its
    own main thread on ours, while ours is that main thread), the call runs on the caller's
    thread instead of hanging both; it never runs twice. It does so only while the message
    thread is outside our code (see MessageThreadWork): a message thread that is busy inside
    it, with the editor for instance, is waited for, however long that takes, since running
    alongside could destroy what it is still using.
*/
void runOnMessageThread (const std::function<void()>& work);

/**
    Marks the message thread as running our code for the object's lifetime (it nests). Taken
    around every message dispatch the host drives and every call made on the message thread
    directly; a caller that gave up waiting runs its work only while it holds the same mark.
*/
class MessageThreadWork
{
public:
    MessageThreadWork();
    ~MessageThreadWork();

    MessageThreadWork (const MessageThreadWork&) = delete;
    MessageThreadWork& operator= (const MessageThreadWork&) = delete;
};

/** Set while a host's main thread drives the message loop. Our own private message thread
    runs nothing but our code, so a call it did not pick up is always waited for. */
void setHostDrivesMessageLoop (bool drives);

/** runOnMessageThread for work that returns a value. */
template <typename Work>
auto callOnMessageThread (Work&& work)
{
    using Result = std::invoke_result_t<Work&>;

    if constexpr (std::is_void_v<Result>)
    {
        runOnMessageThread (work);
    }
    else
    {
        std::optional<Result> result;
        runOnMessageThread ([&] { result.emplace (work()); });
        return std::move (*result);
    }
}
} // namespace jx::clap
