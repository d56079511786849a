#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace jx::rack::test
{
/** A child process whose standard output is read line by line; the newest line is kept. */
class PeerProcess
{
public:
    PeerProcess (const std::string& executable, const std::vector<std::string>& arguments);
    ~PeerProcess();

    int pid() const noexcept { return childPid; }

    /** SIGKILL, as a crash or a host killed from outside. */
    void kill();

    std::string lastLine() const;
    std::vector<std::string> lines() const;

    /** Value after `key` in the newest line that has it, or NaN. */
    double latest (const std::string& key) const;

private:
    int childPid = -1;
    int outputFd = -1;
    std::thread reader;
    mutable std::mutex mutex;
    std::vector<std::string> received;
};
} // namespace jx::rack::test
