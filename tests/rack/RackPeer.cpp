// A rack instance in its own process: rack-peer <frame> <crosstalk> <sag> <busbar> <ripple>
// Prints "open <0|1> rail <value>" lines.
#include "PeerSupport.h"
#include "plugins/rack/processor/RackProcessor.h"

#include <cstdlib>

using namespace jx::rack;

int main (int argc, char** argv)
{
    if (argc < 6)
        return 2;

    const juce::ScopedJuceInitialiser_GUI framework;
    jx::rack::RackProcessor rack;
    jx::rack::test::SharedClockPlayHead stopped (-1);
    rack.setPlayHead (&stopped);

    auto set = [&] (const char* id, float value)
    {
        auto* parameter = rack.getParameterTree().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    set ("chassis", (float) std::atof (argv[1]));
    set ("crosstalk", (float) std::atof (argv[2]));
    set ("sag", (float) std::atof (argv[3]));
    set ("busbar", (float) std::atof (argv[4]));
    set ("ripple", (float) std::atof (argv[5]));
    set ("character", 1.0f);

    rack.prepareToPlay (48000.0, 512);
    const bool mapped = rack.getChassisHost().isMapped();

    // A fresh segment has nothing racked; one that outlived its rack still shows the units.
    int racked = 0;
    rack.readSegment ([&] (const jx::rack::ChassisHost& host)
    {
        for (auto entry : host.header().rackOrder)
            racked += entry >= 0 ? 1 : 0;
    });
    std::printf ("start mapped %d racked %d\n", mapped ? 1 : 0, racked);
    std::fflush (stdout);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    jx::rack::test::runInRealTime (60.0,
        [&] { buffer.clear(); rack.processBlock (buffer, midi); },
        [&] { return "rail " + std::to_string (rack.rail.load()); });
    return 0;
}
