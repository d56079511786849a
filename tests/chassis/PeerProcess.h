#pragma once

#include <string>
#include <sys/types.h>

namespace jx::test
{
// A jx_chassis_peer process in the given chassis namespace, driven one command line at a time.
class PeerProcess
{
public:
    explicit PeerProcess (const std::string& nameSpace);
    ~PeerProcess();

    PeerProcess (const PeerProcess&) = delete;
    PeerProcess& operator= (const PeerProcess&) = delete;

    // Sends a command and waits (bounded) for its reply line; "<no reply>" when none came.
    std::string send (const std::string& command);

    // Split form, so several peers can be made to act at the same moment.
    void post (const std::string& command);
    std::string reply();

    // Normal end: "exit", destructors run. Returns whether it exited with status 0.
    bool quit();

    // Abrupt end: no destructors, nothing released but what the kernel releases.
    void kill();

    bool isRunning() const { return pid > 0; }

private:
    bool waitForExit (int timeoutMs, int& status);

    pid_t pid = -1;
    int toPeer = -1;
    int fromPeer = -1;
    std::string pending;
};
} // namespace jx::test
