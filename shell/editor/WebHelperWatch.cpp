#include "WebHelperWatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace jx
{
namespace
{
// The framework starts its helper as "<helper> <module> juce_gtkWebkitMain <module>
// --juce-gtkwebkitfork-child <in> <out>", the helper being a temporary copy of an executable
// whose name ends in "_juce_linux_subprocess".
constexpr const char* helperFlag = "--juce-gtkwebkitfork-child";
constexpr const char* temporaryHelperName = "_juce_linux_subprocess";
constexpr int checkIntervalMs = 200;

std::vector<std::string> commandLine()
{
    std::vector<std::string> arguments;
    FILE* file = std::fopen ("/proc/self/cmdline", "rb");

    if (file == nullptr)
        return arguments;

    std::string text;
    char chunk[1024];

    for (size_t n; (n = std::fread (chunk, 1, sizeof (chunk), file)) > 0 && text.size() < 65536;)
        text.append (chunk, n);

    std::fclose (file);

    for (size_t start = 0; start < text.size();)
    {
        const auto end = text.find ('\0', start);
        arguments.push_back (text.substr (start, end == std::string::npos ? std::string::npos : end - start));

        if (end == std::string::npos)
            break;

        start = end + 1;
    }

    return arguments;
}

// The write end of the pipe to the plug-in process: after the flag come the helper's read end
// and then this one. -1 when this is no helper.
int pipeToParent (const std::vector<std::string>& arguments)
{
    for (size_t i = 0; i + 2 < arguments.size(); ++i)
        if (arguments[i] == helperFlag)
            return std::atoi (arguments[i + 2].c_str());

    return -1;
}

// The running image stays; only its name in the temporary folder goes, so a host that is
// killed leaves nothing behind.
void removeTemporaryExecutable()
{
    char path[4096];
    const auto length = readlink ("/proc/self/exe", path, sizeof (path) - 1);

    if (length <= 0)
        return;

    path[length] = '\0';
    const std::string_view name (path, (size_t) length);
    const std::string_view suffix (temporaryHelperName);

    if (name.size() > suffix.size() && name.substr (name.size() - suffix.size()) == suffix)
        unlink (path);
}

// Its parent gone, the helper would spin on the closed pipe for ever and keep the web engine's
// processes alive; ending it closes their connections too. The pipe tells at once (its other
// end closes with the parent, however it ends); the parent id covers a pipe that was moved.
struct Watch
{
    pid_t parent;
    int pipe;
};

void* watchParent (void* argument)
{
    const auto watch = *static_cast<Watch*> (argument);
    delete static_cast<Watch*> (argument);

    for (;;)
    {
        pollfd end { watch.pipe, 0, 0 };
        const auto ready = poll (&end, 1, checkIntervalMs);

        if ((ready > 0 && (end.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) || getppid() != watch.parent)
            _exit (0);
    }
}

bool startWatch()
{
    const auto parent = getppid();
    const auto arguments = commandLine();
    const auto pipe = pipeToParent (arguments);

    if (pipe < 0)
        return false;

    removeTemporaryExecutable();

    pthread_t thread;
    auto* watch = new Watch { parent, pipe };

    if (pthread_create (&thread, nullptr, watchParent, watch) == 0)
        pthread_detach (thread);
    else
        delete watch;

    return true;
}
} // namespace

bool watchParentFromWebHelper() noexcept
{
    static const bool isHelper = startWatch();
    return isHelper;
}

// When the helper loads the module, before the framework's entry point runs.
[[maybe_unused]] static const bool watchedOnLoad = watchParentFromWebHelper();
} // namespace jx
