/*
 * Runs a helper program as a child process in a chosen namespace and exchanges text lines with it
 * through two pipes on its standard input and output. send() posts a command and waits for one
 * line; the destructor asks the child to exit and kills it if that times out. A pid of -1 means
 * there is no child left to wait for.
 */
#include "PeerProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace jx::test
{
namespace
{
    constexpr int kReplyTimeoutMs = 10000;
} // namespace

PeerProcess::PeerProcess (const std::string& nameSpace)
{
    int input[2], output[2];
    // Close-on-exec keeps the parent's pipe ends out of the child; the copies made by dup2 below
    // stay open.
    if (pipe2 (input, O_CLOEXEC) != 0 || pipe2 (output, O_CLOEXEC) != 0)
        return;

    std::vector<std::string> environment;
    // An inherited value is dropped so that the variable occurs once; 21 is the length of the name
    // with its equals sign.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "JX_CHASSIS_NAMESPACE=", 21) != 0)
            environment.emplace_back (*e);
    environment.push_back ("JX_CHASSIS_NAMESPACE=" + nameSpace);
    std::vector<char*> envp;
    // Pointers are taken once the vector is complete, as a later push_back could move the strings.
    for (auto& entry : environment)
        envp.push_back (entry.data());
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, output[1], STDOUT_FILENO);

    char path[] = JX_CHASSIS_PEER_PATH;
    char* argv[] = { path, nullptr };
    if (posix_spawn (&pid, path, &actions, nullptr, argv, envp.data()) != 0)
        pid = -1;
    // The child has its own copies, so the parent closes its ends next. With output[1] open, a
    // dead peer would not show as end of file.
    posix_spawn_file_actions_destroy (&actions);

    ::close (input[0]);
    ::close (output[1]);
    toPeer = input[1];
    fromPeer = output[0];
}

PeerProcess::~PeerProcess()
{
    if (pid > 0 && ! quit())
        kill();
    if (toPeer >= 0)
        ::close (toPeer);
    if (fromPeer >= 0)
        ::close (fromPeer);
}

void PeerProcess::post (const std::string& command)
{
    const std::string line = command + "\n";
    if (toPeer >= 0)
    {
        const auto written = ::write (toPeer, line.data(), line.size());
        (void) written;
    }
}

std::string PeerProcess::reply()
{
    // One deadline covers the whole call, however many reads a line takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (kReplyTimeoutMs);
    for (;;)
    {
        if (const auto newline = pending.find ('\n'); newline != std::string::npos)
        {
            auto line = pending.substr (0, newline);
            // Bytes after the newline stay for the next call: "ok\nre" returns "ok" and keeps
            // "re".
            pending.erase (0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        pollfd poller { fromPeer, POLLIN, 0 };
        if (left.count() <= 0 || poll (&poller, 1, int (left.count())) <= 0)
            return "<no reply>";
        char buffer[256];
        const auto got = ::read (fromPeer, buffer, sizeof (buffer));
        if (got <= 0)
            return "<no reply>";
        pending.append (buffer, size_t (got));
    }
}

std::string PeerProcess::send (const std::string& command)
{
    post (command);
    return reply();
}

bool PeerProcess::waitForExit (int timeoutMs, int& status)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (std::chrono::steady_clock::now() < deadline)
    {
        const pid_t done = waitpid (pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
        {
            // Forgotten once reaped, because the system may reuse the number. After a timeout it
            // stays set so that kill() can still act.
            pid = -1;
            return done > 0;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return false;
}

bool PeerProcess::quit()
{
    if (pid <= 0)
        return false;
    post ("exit");
    int status = 0;
    return waitForExit (kReplyTimeoutMs, status) && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

void PeerProcess::kill()
{
    // Needed because kill() with a pid of -1 would signal all processes the user may signal.
    if (pid <= 0)
        return;
    ::kill (pid, SIGKILL);
    int status = 0;
    // Collects the killed child so that no zombie remains.
    waitForExit (kReplyTimeoutMs, status);
}
} // namespace jx::test
