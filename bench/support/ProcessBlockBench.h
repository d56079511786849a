#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

namespace jx::bench
{
/** A processor as a host runs it: prepared for stereo at 48 kHz in 512-sample blocks, then fed
    block after block of a sine with some noise (64 blocks, repeating). */
class HostBlocks
{
public:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;
    static constexpr int sourceBlocks = 64;

    explicit HostBlocks (juce::AudioProcessor& processorToRun)
        : processor (processorToRun)
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);

        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < source.getNumSamples(); ++i)
                source.setSample (ch, i, 0.3f * (float) std::sin (0.05 * i + ch) + 0.1f * (random.nextFloat() - 0.5f));
    }

    /** The next block of the signal through the processor. */
    void processNext()
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, offset, blockSize);

        offset = (offset + blockSize) % source.getNumSamples();
        processor.processBlock (buffer, midi);
    }

    const juce::AudioBuffer<float>& output() const noexcept { return buffer; }

private:
    juce::AudioProcessor& processor;
    juce::AudioBuffer<float> source { 2, blockSize * sourceBlocks };
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    int offset = 0;
};

/** Times processBlock as HostBlocks runs it. Reports the real-time factor (seconds of audio per
    second of CPU) as "realtime". `beforeBlock` (block number), when given, runs untimed ahead
    of each block. */
template <typename BeforeBlock>
void runProcessBlock (benchmark::State& state, juce::AudioProcessor& processor, BeforeBlock&& beforeBlock)
{
    HostBlocks host (processor);
    long block = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        beforeBlock (block++);
        state.ResumeTiming();
        host.processNext();
        benchmark::DoNotOptimize (host.output().getReadPointer (0));
    }

    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * HostBlocks::blockSize / HostBlocks::rate,
                                                     benchmark::Counter::kIsRate);
}

inline void runProcessBlock (benchmark::State& state, juce::AudioProcessor& processor)
{
    HostBlocks host (processor);

    for (auto _ : state)
    {
        host.processNext();
        benchmark::DoNotOptimize (host.output().getReadPointer (0));
    }

    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * HostBlocks::blockSize / HostBlocks::rate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace jx::bench
