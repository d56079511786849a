/*
 * Runs a child program with its standard output on a pipe, while a reader thread splits that
 * output into lines. The lines are shared with the calling thread under the mutex, and the queries
 * return copies.
 */
#include "PeerProcess.h"

#include <cmath>
#include <csignal>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace jx::rack::test
{
PeerProcess::PeerProcess (const std::string& executable, const std::vector<std::string>& arguments)
{
    int fds[2];
    if (pipe (fds) != 0)
        return;

    // The pointers borrow from the arguments, which outlive the execv call. Building the array
    // before fork spares the child any allocation.
    std::vector<char*> argv;
    argv.push_back (const_cast<char*> (executable.c_str()));
    for (auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    childPid = fork();
    if (childPid == 0)
    {
        dup2 (fds[1], STDOUT_FILENO);
        close (fds[0]);
        close (fds[1]);
        execv (executable.c_str(), argv.data());
        _exit (127);
    }

    // The parent must drop its write end, or read would never report end of file and the
    // destructor's join would hang.
    close (fds[1]);
    outputFd = fds[0];
    reader = std::thread ([this]
    {
        // Holds an unfinished line between reads: after "ab\ncd", "ab" is stored and "cd" waits
        // for its newline.
        std::string pending;
        char chunk[512];
        for (ssize_t n; (n = read (outputFd, chunk, sizeof (chunk))) > 0;)
        {
            pending.append (chunk, (size_t) n);
            for (size_t end; (end = pending.find ('\n')) != std::string::npos;)
            {
                const std::lock_guard lock (mutex);
                received.push_back (pending.substr (0, end));
                pending.erase (0, end + 1);
            }
        }
    });
}

PeerProcess::~PeerProcess()
{
    // Killing the child closes the pipe's writer, which ends the reader's loop; the descriptor is
    // closed only after the join.
    kill();
    if (reader.joinable())
        reader.join();
    if (outputFd >= 0)
        close (outputFd);
}

void PeerProcess::kill()
{
    if (childPid <= 0)
        return;
    ::kill (childPid, SIGKILL);
    // Reaps the child, and the reset makes a second call harmless.
    waitpid (childPid, nullptr, 0);
    childPid = -1;
}

std::string PeerProcess::lastLine() const
{
    const std::lock_guard lock (mutex);
    return received.empty() ? std::string() : received.back();
}

std::vector<std::string> PeerProcess::lines() const
{
    const std::lock_guard lock (mutex);
    return received;
}

double PeerProcess::latest (const std::string& key) const
{
    const std::lock_guard lock (mutex);
    for (auto line = received.rbegin(); line != received.rend(); ++line)
    {
        std::istringstream words (*line);
        for (std::string word; words >> word;)
            if (word == key)
            {
                double value = NAN;
                words >> value;
                return value;
            }
    }
    return NAN;
}
} // namespace jx::rack::test
