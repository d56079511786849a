#pragma once

#include "plugins/strip/dsp/TiltFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace jx::strip
{
/** The frequency response the strip's page draws: 96 points from 20 Hz to 24 kHz. */
struct EqResponse
{
    static constexpr int numPoints = 96;
    std::array<float, numPoints> frequencies {};   // Hz
    std::array<float, numPoints> db {};            // clamped to -60..60
};

/**
    Measures the response of an EQ slot followed by the strip's tilt: an impulse through both,
    one 16384-point FFT, read at 96 logarithmically spaced frequencies. Owns the FFT and its
    buffer (allocated once, here); run it on one thread.
*/
class EqResponseSweep
{
public:
    static constexpr int fftOrder = 14;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int blockSize = 512;
    static constexpr int warmUpBlocks = 12;
    static constexpr float impulseHeight = 0.05f;
    static constexpr float limitDb = 60.0f;

    EqResponseSweep() : fft (fftOrder), buffer (std::make_unique<Buffer>()) {}

    /**
        Sweeps `slot` (prepared at `sampleRate`, one channel) with `controls`, forced in at nominal
        rail and full quality, and `tilt` (prepared at the same rate) set to `tiltDb`. The slot
        takes the controls before every block. Returns nothing when `shouldExit` says so before a
        block. Any type with EqSlot's setControls / process can be swept.
    */
    template <typename Slot, typename Controls>
    std::optional<EqResponse> measure (Slot& slot, TiltFilter& tilt, Controls controls, double tiltDb,
                                       double sampleRate, const std::function<bool()>& shouldExit)
    {
        controls.eqin = true;
        controls.rail = 1.0f;
        controls.quality = true;
        tilt.setTilt (tiltDb);

        auto& samples = buffer->samples;
        const auto runBlock = [&] (float* block)
        {
            if (shouldExit())
                return false;
            slot.setControls (controls);
            slot.process (block, nullptr, blockSize);
            tilt.process (block, nullptr, blockSize);
            return true;
        };

        for (int i = 0; i < warmUpBlocks; ++i)
        {
            std::fill_n (samples.data(), blockSize, 0.0f);
            if (! runBlock (samples.data()))
                return std::nullopt;
        }

        std::fill (samples.begin(), samples.end(), 0.0f);
        samples[0] = impulseHeight;
        for (int start = 0; start < fftSize; start += blockSize)
            if (! runBlock (samples.data() + start))
                return std::nullopt;

        fft.performRealOnlyForwardTransform (samples.data(), true);
        return readPoints (sampleRate);
    }

private:
    EqResponse readPoints (double sampleRate) const
    {
        const auto& bins = buffer->samples;   // interleaved complex, bin k at 2k and 2k + 1
        const auto magnitude = [&bins] (int k) { return std::hypot (bins[(size_t) (2 * k)], bins[(size_t) (2 * k + 1)]); };

        EqResponse response;
        for (int i = 0; i < EqResponse::numPoints; ++i)
        {
            const auto frequency = 20.0 * std::pow (1200.0, (double) i / (EqResponse::numPoints - 1));
            const auto position = std::clamp (frequency / sampleRate * fftSize, 0.0, (double) (fftSize / 2 - 2));
            const auto k = (int) position;
            const auto m = magnitude (k) + (magnitude (k + 1) - magnitude (k)) * (float) (position - k);
            const auto db = 20.0 * std::log10 (std::max ((double) m / impulseHeight, 1.0e-6));
            response.frequencies[(size_t) i] = (float) frequency;
            response.db[(size_t) i] = std::isfinite (db) ? (float) std::clamp (db, (double) -limitDb, (double) limitDb)
                                                         : limitDb;
        }
        return response;
    }

    struct alignas (32) Buffer
    {
        std::array<float, 2 * fftSize> samples {};
    };

    juce::dsp::FFT fft;
    std::unique_ptr<Buffer> buffer;
};
} // namespace jx::strip
