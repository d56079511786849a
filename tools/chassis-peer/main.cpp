// Drives one ChassisClient (the unit side) and one ChassisSegment (the rack side) from commands
// on stdin, one reply line per command, so tests can stage several processes on one frame.
// The namespace comes from JX_CHASSIS_NAMESPACE, as in a plug-in.
//
//   prepare <rate> <idle> <level> <pickup> <noiseDb> <type name...>   -> ok
//   frame <n>                                                        -> ok
//   update <position> <playing 0|1> <draw>                           -> gain <g> slot <s>
//   publish <samples> <amplitude> <frequency Hz>                     -> ok   (stereo sine)
//   identity <argb> <track name...>                                  -> ok
//   detach                                                           -> ok
//   host <frame>                                                     -> created | existed | failed
//   host-close                                                       -> ok
//   resize <frame> <bytes>      (the segment, as a faulty peer would)  -> ok | failed
//   exit

#include "shell/chassis/ChassisClient.h"
#include "shell/platform/SharedMemoryName.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <numbers>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
bool resizeSegment (int frame, long long bytes)
{
    wchar_t name[jx::kChassisNameCapacity];
    jx::formatChassisName (name, jx::kChassisNameCapacity, frame);
    char posix[jx::platform::kSharedMemoryNameCapacity];
    if (! jx::platform::makeSharedMemoryName (name, posix, sizeof (posix)))
        return false;
    const int fd = shm_open (posix, O_RDWR, 0);
    if (fd < 0)
        return false;
    const bool resized = ftruncate (fd, off_t (bytes)) == 0;
    close (fd);
    return resized;
}

std::string restOfLine (std::istringstream& in)
{
    std::string rest;
    std::getline (in >> std::ws, rest);
    return rest;
}

class Peer
{
public:
    std::string run (const std::string& line)
    {
        std::istringstream in (line);
        std::string command;
        in >> command;

        if (command == "prepare")
        {
            double rate = 48000.0;
            float idle = 0, level = 0, pickup = 0, noise = -120;
            in >> rate >> idle >> level >> pickup >> noise;
            sampleRate = rate;
            client.prepare (rate, restOfLine (in).c_str(), idle, level, pickup, noise);
            return "ok";
        }
        if (command == "frame")
        {
            int frame = 1;
            in >> frame;
            client.selectFrame (frame);
            return "ok";
        }
        if (command == "update")
        {
            long long position = -1;
            int playing = 0;
            double draw = 1.0;
            in >> position >> playing >> draw;
            const double gain = client.update (position, playing != 0, draw);
            char reply[64];
            std::snprintf (reply, sizeof (reply), "gain %.9g slot %d", gain, client.getSlotIndex());
            return reply;
        }
        if (command == "publish")
        {
            int samples = 0;
            double amplitude = 0, frequency = 0;
            in >> samples >> amplitude >> frequency;
            std::vector<float> left (size_t (std::max (samples, 0))), right (left.size());
            for (size_t k = 0; k < left.size(); ++k)
            {
                left[k] = float (amplitude * std::sin (phase));
                right[k] = 0.5f * left[k];
                phase += 2.0 * std::numbers::pi * frequency / sampleRate;
            }
            client.publish (left.data(), right.data(), samples);
            return "ok";
        }
        if (command == "identity")
        {
            unsigned long colour = 0;
            in >> colour;
            client.setTrackIdentity (restOfLine (in).c_str(), uint32_t (colour));
            return "ok";
        }
        if (command == "detach")
        {
            client.detach();
            return "ok";
        }
        if (command == "host")
        {
            int frame = 1;
            in >> frame;
            host.close();
            switch (host.createOrOpen (frame))
            {
                case jx::ChassisSegment::Outcome::created: return "created";
                case jx::ChassisSegment::Outcome::existed: return "existed";
                case jx::ChassisSegment::Outcome::failed: break;
            }
            return "failed";
        }
        if (command == "resize")
        {
            int frame = 1;
            long long bytes = 0;
            in >> frame >> bytes;
            return resizeSegment (frame, bytes) ? "ok" : "failed";
        }
        if (command == "host-close")
        {
            host.close();
            return "ok";
        }
        return "error";
    }

private:
    jx::ChassisClient client;
    jx::ChassisSegment host;
    double sampleRate = 48000.0;
    double phase = 0.0;
};
} // namespace

int main()
{
    Peer peer;
    std::string line;
    while (std::getline (std::cin, line))
    {
        if (line == "exit")
            break;
        std::cout << peer.run (line) << std::endl;
    }
    return 0;
}
