// A unit instance in its own process: unit-peer <frame> <sine amplitude> <epoch ms>
// Plays a 1 kHz sine (0 = silence) through the test unit; prints "gain <g> rms <r> slot <k>".
#include "PeerSupport.h"
#include "tests/testunit/processor/TestUnitProcessor.h"

#include <cmath>
#include <cstdlib>
#include <unistd.h>

using namespace jx::testunit;

int main (int argc, char** argv)
{
    if (argc < 4)
        return 2;

    const juce::ScopedJuceInitialiser_GUI framework;
    jx::testunit::TestUnitProcessor unit;
    jx::rack::test::SharedClockPlayHead playHead (std::atoll (argv[3]));
    unit.setPlayHead (&playHead);

    auto* frame = unit.getParameterTree().getParameter ("chassis");
    frame->setValueNotifyingHost (frame->convertTo0to1 ((float) std::atof (argv[1])));
    const auto amplitude = (float) std::atof (argv[2]);

    // The track name tells the test which slot this process holds.
    juce::AudioProcessor::TrackProperties track;
    track.name = "peer " + juce::String (getpid());
    unit.updateTrackProperties (track);

    unit.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double phase = 0.0, rms = 0.0;

    jx::rack::test::runInRealTime (60.0,
        [&]
        {
            for (int i = 0; i < 512; ++i)
            {
                const auto x = amplitude * (float) std::sin (phase);
                phase = std::fmod (phase + 2.0 * juce::MathConstants<double>::pi * 1000.0 / 48000.0,
                                   2.0 * juce::MathConstants<double>::pi);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            unit.processBlock (buffer, midi);
            rms = buffer.getRMSLevel (0, 0, 512);
        },
        [&]
        {
            return "gain " + std::to_string (unit.supplyGain.load()) + " rms " + std::to_string (rms);
        });
    return 0;
}
