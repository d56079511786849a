#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

namespace jx::bench
{
/** One processor as a host runs it: stereo at 48 kHz in 512-sample blocks of a sine with some
    noise. Reports the real-time factor (seconds of audio per second of CPU) as "realtime". */
inline void runProcessBlock (benchmark::State& state, juce::AudioProcessor& processor)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> source (2, blockSize * 64);
    juce::Random random (1);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (ch, i, 0.3f * (float) std::sin (0.05 * i + ch) + 0.1f * (random.nextFloat() - 0.5f));

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int offset = 0;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, offset, blockSize);

        offset = (offset + blockSize) % source.getNumSamples();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace jx::bench
