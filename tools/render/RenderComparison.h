#pragma once

// The fixed signal and the comparison the render tools (fetrender, jx_render_presets) share: two
// builds' renders of the same cases, compared sample by sample.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace jx::render
{
inline constexpr double rate = 48000.0;
inline constexpr int blockSize = 512;
inline constexpr int length = 3 * 48000;
inline constexpr double limitDb = -120.0;

/** Seeded noise, sines and drum-like bursts over a wide level range, stereo at 48 kHz. */
inline juce::AudioBuffer<float> testSignal()
{
    juce::AudioBuffer<float> signal (2, length);
    juce::Random random (20261218);

    for (int i = 0; i < length; ++i)
    {
        // A level that sweeps 60 dB up and down, bursts every 250 ms, a quiet tail at the end.
        const double t = i / rate;
        const double sweep = std::pow (10.0, (-50.0 + 55.0 * std::abs (std::sin (0.7 * t))) / 20.0);
        const double burst = std::exp (-40.0 * std::fmod (t, 0.25)) * 0.9;
        const double tail = t > 2.5 ? 0.01 : 1.0;

        for (int ch = 0; ch < 2; ++ch)
        {
            const double tone = std::sin (2.0 * 3.141592653589793 * (110.0 + 37.0 * ch) * t);
            const double noise = random.nextFloat() - 0.5f;
            signal.setSample (ch, i, (float) (tail * (sweep * (0.6 * tone + 0.3 * noise) + burst * noise)));
        }
    }
    return signal;
}

inline bool writeRender (const std::string& path, const std::vector<float>& samples)
{
    std::ofstream file (path, std::ios::binary);
    file.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
    return (bool) file;
}

/**
    Compares a render of equal-length cases with the one stored at path and prints, per case,
    the largest difference in dBFS and how many samples differ. True when every case stays
    below -120 dBFS; a stored file of another shape fails.
*/
inline bool compareWithStored (const std::string& path, const std::vector<float>& render,
                               const std::vector<std::string>& caseNames, const std::string& prefix = {})
{
    std::ifstream file (path, std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    if (bytes.size() != render.size() * sizeof (float) || caseNames.empty())
    {
        std::printf ("%s%s: not a render of the same cases\n", prefix.c_str(), path.c_str());
        return false;
    }
    std::vector<float> reference (render.size());
    std::memcpy (reference.data(), bytes.data(), bytes.size());

    const std::size_t perCase = render.size() / caseNames.size();
    bool within = true;
    for (std::size_t p = 0; p < caseNames.size(); ++p)
    {
        double largest = 0.0;
        std::size_t differing = 0;
        for (std::size_t i = p * perCase; i < (p + 1) * perCase; ++i)
        {
            const double d = std::abs ((double) render[i] - (double) reference[i]);
            largest = std::isnan (d) ? 1.0e300 : std::max (largest, d);
            differing += d > 0.0 ? 1 : 0;
        }
        const double db = largest > 0.0 ? 20.0 * std::log10 (largest) : -1000.0;
        within = within && db < limitDb;
        std::printf ("%s%-50s %9.1f dBFS  (%zu samples differ)\n", prefix.c_str(), caseNames[p].c_str(), db, differing);
    }
    return within;
}
} // namespace jx::render
