#include "CompSlot.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace jx::strip
{
namespace
{
// Louder than any programme: input beyond this is held here, so no circuit runs off to infinity.
constexpr float inputLimit = 1.0e4f;

int engineOf (const CompSlotControls& c) noexcept { return std::clamp (c.model, 0, CompSlot::numEngines - 1); }

void sizeScratch (std::array<std::vector<float>, 2>& data, std::array<float*, 2>& channels, int samples)
{
    for (size_t ch = 0; ch < data.size(); ++ch)
    {
        data[ch].assign ((size_t) samples, 0.0f);
        channels[ch] = data[ch].data();
    }
}
} // namespace

CompSlot::CompSlot()
    : opto (std::make_unique<OptoSlotEngine>()),
      mu (std::make_unique<MuSlotEngine>()),
      fet (std::make_unique<FetSlotEngine>()),
      vca (std::make_unique<VcaEngine>())
{
}

CompSlot::~CompSlot()
{
    // The VCA first, the optical engine last.
    vca.reset();
    fet.reset();
    mu.reset();
    opto.reset();
}

template <typename Fn>
void CompSlot::withEngine (int engine, Fn&& fn)
{
    switch (engine)
    {
        case optoEngine: fn (*opto); break;
        case muEngine: fn (*mu); break;
        case fetEngine: fn (*fet); break;
        default: fn (*vca); break;
    }
}

void CompSlot::prepare (double sampleRate, int maxBlock, int numChannels)
{
    rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    maximumBlock = std::max (maxBlock, 1);
    channels = std::clamp (numChannels, 1, 2);

    // Every engine is built on the present controls, so the first one chosen starts settled.
    for (int e = 0; e < numEngines; ++e)
        withEngine (e, [this, e] (auto& engine)
        {
            engine.configure (controls);
            engineLatencies[(size_t) e] = engine.prepare (rate, maximumBlock, channels);
        });

    latencySamples = *std::max_element (engineLatencies.begin(), engineLatencies.end());
    for (int e = 0; e < numEngines; ++e)
        withEngine (e, [this, e] (auto& engine) { engine.prepareOutputPad (latencySamples - engineLatencies[(size_t) e]); });
    dryDelay.prepare (latencySamples, channels);

    sizeScratch (input.data, input.channels, maximumBlock);
    sizeScratch (dry.data, dry.channels, maximumBlock);
    sizeScratch (wet.data, wet.channels, maximumBlock);
    sizeScratch (fadingWet.data, fadingWet.channels, maximumBlock);
    sizeScratch (leavingWet.data, leavingWet.channels, maximumBlock);

    inOut.reset ((int) std::floor (fadeSeconds * rate));
    inOut.setCurrentAndTargetValue (controls.in ? 1.0f : 0.0f);
    step = 1.0 / std::max (fadeSeconds * rate, 1.0);

    active = source = target = engineOf (controls);
    position = 1.0f;
    leaving = -1;
    activate (active);

    prepared = true;
    reduction = 0.0f;
}

void CompSlot::activate (int engine) noexcept
{
    // An engine still leaving an earlier fade starts afresh: it leaves no more.
    if (engine == leaving)
        leaving = -1;

    // Configured first so that the reset leaves it at rest on these controls, then again so its
    // glides start at their targets.
    withEngine (engine, [this] (auto& e)
    {
        e.configure (controls);
        e.reset();
        e.configure (controls);

        // The last slot-latency of input (what the dry delay holds) runs through it unheard, so
        // its delays hold the signal when it fades in rather than silence the signal would
        // step out of.
        for (int done = 0; done < latencySamples; done += maximumBlock)
        {
            const int n = std::min (maximumBlock, latencySamples - done);
            dryDelay.copyHeld (leavingWet.channels.data(), channels, done, n);
            e.process (leavingWet.channels.data(), channels, n);
        }
    });
}

void CompSlot::setControls (const Controls& newControls) noexcept
{
    controls = newControls;

    if (! prepared)
        return;

    inOut.setTargetValue (controls.in ? 1.0f : 0.0f);
    const int chosen = engineOf (controls);
    const bool fading = isCrossfading();

    if (controls.in || inOut.isSmoothing())
    {
        if (fading)
        {
            if (chosen == source)
            {
                // Chosen back: the fade turns round from where it is.
                std::swap (source, target);
                position = 1.0f - position;
            }
            else if (chosen != target)
            {
                startThirdEngine (chosen);
            }
        }
        else if (chosen != active)
        {
            activate (chosen);
            source = active;
            target = chosen;
            position = 0.0f;
        }
    }
    else if (chosen != target || target != source)
    {
        // Out: nobody hears the engine, so it changes at once.
        activate (chosen);
        active = source = target = chosen;
        position = 1.0f;
        leaving = -1;
    }

    withEngine (target, [this] (auto& e) { e.configure (controls); });
    if (source != target)
        withEngine (source, [this] (auto& e) { e.configure (controls); });
    if (leaving >= 0)
        withEngine (leaving, [this] (auto& e) { e.configure (controls); });
}

void CompSlot::startThirdEngine (int engine) noexcept
{
    // A fade from whichever of the two is heard more. The other keeps its share for now and
    // leaves over at most half a fade; one already leaving (a fourth choice within that time)
    // stops at once, as does the engine chosen if it was the one leaving.
    const int dominant = position < 0.5f ? source : target;
    const int minority = dominant == source ? target : source;
    leaving = minority != engine ? minority : -1;
    leavingHost = dominant;
    leavingShare = leaving >= 0 ? std::min (position, 1.0f - position) : 0.0f;

    activate (engine);
    source = dominant;
    target = engine;
    position = 0.0f;
}

bool CompSlot::copyInput (const float* left, const float* right, int n) noexcept
{
    const float* from[2] = { left, right != nullptr ? right : left };

    // The usual case first: every sample sound (the test on the magnitude's bits also catches
    // infinities and not-a-number), copied as it is.
    std::uint32_t loudest = 0;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            loudest = std::max (loudest, std::bit_cast<std::uint32_t> (from[ch][i]) & 0x7fffffffu);

    if (loudest <= std::bit_cast<std::uint32_t> (inputLimit))
    {
        for (int ch = 0; ch < channels; ++ch)
            std::copy_n (from[ch], n, input.channels[(size_t) ch]);
        return false;
    }

    bool repaired = false;

    for (int ch = 0; ch < channels; ++ch)
    {
        float* to = input.channels[(size_t) ch];
        for (int i = 0; i < n; ++i)
        {
            const float x = from[ch][i];
            to[i] = std::isfinite (x) ? std::clamp (x, -inputLimit, inputLimit) : 0.0f;
            repaired = repaired || to[i] != x;
        }
    }
    return repaired;
}

float CompSlot::blendLeaving (Scratch& host, int n) noexcept
{
    runEngine (leaving, leavingWet, n);

    const auto decrement = (float) step;
    const float before = leavingShare;
    float share = leavingShare;
    for (int i = 0; i < n; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            auto& to = host.channels[(size_t) ch][i];
            to = (1.0f - share) * to + share * leavingWet.channels[(size_t) ch][i];
        }
        share = std::max (share - decrement, 0.0f);
    }

    leavingShare = share;
    return 0.5f * (before + share);
}

void CompSlot::runEngine (int engine, Scratch& into, int n) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
        std::copy_n (input.channels[(size_t) ch], n, into.channels[(size_t) ch]);

    withEngine (engine, [&] (auto& e)
    {
        if constexpr (requires { e.setInputRepaired (true); })
            if (inputRepaired)
                e.setInputRepaired (true);
        e.process (into.channels.data(), channels, n);
        if constexpr (requires { e.setInputRepaired (true); })
            if (inputRepaired)
                e.setInputRepaired (false);
    });
}

float CompSlot::engineReduction (int engine) const noexcept
{
    switch (engine)
    {
        case optoEngine: return opto->meters().gainReductionDb;
        case muEngine: return mu->meters().gainReductionDb;
        case fetEngine: return fet->meters().gainReductionDb;
        default: return vca->meters().gainReductionDb;
    }
}

void CompSlot::process (float* left, float* right, int numSamples) noexcept
{
    const int n = std::min (numSamples, maximumBlock);
    if (! prepared || n <= 0 || left == nullptr)
        return;

    const int k = right != nullptr && channels == 2 ? 2 : 1;
    float* out[2] = { left, right };

    inputRepaired = copyInput (left, right, n) || repairedUpstream;
    for (int ch = 0; ch < channels; ++ch)
        std::copy_n (input.channels[(size_t) ch], n, dry.channels[(size_t) ch]);
    dryDelay.process (dry.channels.data(), channels, n);

    if (! controls.in && ! inOut.isSmoothing())
    {
        for (int ch = 0; ch < k; ++ch)
            std::copy_n (dry.channels[(size_t) ch], n, out[ch]);
        reduction = 0.0f;
        return;
    }

    const bool fading = isCrossfading();
    if (! fading)
        active = source = target;

    runEngine (target, wet, n);
    if (fading)
        runEngine (source, fadingWet, n);

    // The leaving engine rides on its host's output, the host being one of the fade's two.
    float sourceReduction = fading ? engineReduction (source) : 0.0f;
    float targetReduction = engineReduction (target);
    if (leaving >= 0)
    {
        const bool onTarget = leavingHost == target;
        if (onTarget || (fading && leavingHost == source))
        {
            const float share = blendLeaving (onTarget ? wet : fadingWet, n);
            auto& hostReduction = onTarget ? targetReduction : sourceReduction;
            hostReduction = (1.0f - share) * hostReduction + share * engineReduction (leaving);
        }
        if (leavingShare <= 0.0f || ! (onTarget || fading))
            leaving = -1;
    }

    float blockReduction = targetReduction;

    if (fading)
    {
        const float start = position;
        const auto increment = (float) step;
        for (int i = 0; i < n; ++i)
        {
            for (int ch = 0; ch < k; ++ch)
            {
                auto& to = wet.channels[(size_t) ch][i];
                to = (1.0f - position) * fadingWet.channels[(size_t) ch][i] + position * to;
            }
            position = std::min (position + increment, 1.0f);
        }

        const float m = 0.5f * (start + position);
        blockReduction = (1.0f - m) * sourceReduction + m * targetReduction;

        if (position >= 1.0f)
            active = source = target;
    }

    if (! inOut.isSmoothing())
    {
        for (int ch = 0; ch < k; ++ch)
            std::copy_n (wet.channels[(size_t) ch], n, out[ch]);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float v = inOut.getNextValue();
            for (int ch = 0; ch < k; ++ch)
                out[ch][i] = (1.0f - v) * dry.channels[(size_t) ch][i] + v * wet.channels[(size_t) ch][i];
        }
    }

    reduction = blockReduction * inOut.getCurrentValue();
}
} // namespace jx::strip
