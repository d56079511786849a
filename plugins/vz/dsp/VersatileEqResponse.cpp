/*
 * Turns an engine's applied settings and section designs into curves to draw. A logarithmic base
 * grid gets extra points around the sections in play, is sorted, and each section's magnitude is
 * then read at every frequency. The band handles come from the settings alone.
 */
#include "plugins/vz/dsp/VersatileEqResponse.h"

#include <algorithm>
#include <cmath>

namespace jx::vz
{
double responseTop (double rate) noexcept
{
    return std::clamp (0.475 * rate, 1000.0, 20000.0);
}

void addSectionPoints (const VersatileEqSettings& s, double top, std::vector<double>& list, int section, bool listened)
{
    if (! s.eqIn || section < 0 || section >= slotCount)
        return;

    // Slot 0 is the high-pass, 5 the low-pass, and 1 to 4 map to bands 0 to 3.
    const auto& record = section == 0 ? s.highPass : section == 5 ? s.lowPass : s.bands[(size_t) section - 1];
    // While a band is listened to, it alone is heard, so only it needs the finer grid.
    if (! listened && (s.listen != 0 || ! record.on || record.type == BandType::None))
        return;

    double c = record.frequency;
    c = c < 20.0 ? 20.0 : std::min (c, top);
    const double q = std::clamp ((double) record.q, 0.1, 20.0);
    // Half-width in natural-log units, narrower as Q rises: Q 10 gives 0.3, so 1000 Hz is covered
    // from about 741 to 1350 Hz.
    const double span = std::min (3.0 / q, std::log (top / 20.0));
    for (int j = -24; j <= 24; ++j)
    {
        const double f = c * std::exp (span * j / 24.0);
        if (f >= 20.0 && f <= top)
            list.push_back (f);
    }
}

void computeResponse (const VersatileEqEngine& engine, bool enabled, ResponseCurve& out)
{
    const auto& s = engine.appliedSettings();
    const double rate = engine.sampleRate();
    const double top = responseTop (rate);

    auto& f = out.frequencies;
    f.clear();
    f.reserve (responseGridPoints + slotCount * responseSectionPoints);
    for (int i = 0; i < responseGridPoints; ++i)
        f.push_back (20.0 * std::pow (top / 20.0, (double) i / (responseGridPoints - 1)));
    for (int k = 0; k < slotCount; ++k)
        addSectionPoints (s, top, f, k, k >= 1 && k <= 4 && s.listen == k);
    std::sort (f.begin(), f.end());
    // unique drops only neighbouring equals, so the sort must come first; a section centred on 20
    // Hz repeats the base grid's first point.
    f.erase (std::unique (f.begin(), f.end()), f.end());

    // The floor keeps a zero magnitude finite, at -300 dB.
    const auto toDb = [] (double m) { return 20.0 * std::log10 (std::max (m, 1.0e-15)); };
    out.total.assign (f.size(), 0.0);
    for (auto& section : out.sections)
        section.assign (f.size(), 0.0);

    if (s.eqIn)
    {
        const auto& designs = engine.designs();
        for (size_t i = 0; i < f.size(); ++i)
        {
            // The sections run in series, so their linear magnitudes multiply.
            double product = 1.0;
            for (int k = 0; k < slotCount; ++k)
            {
                const double m = designs[(size_t) k].magnitudeAt (f[i], rate);
                product *= m;
                out.sections[(size_t) k][i] = toDb (m);
            }
            out.total[i] = toDb (product);
        }
    }

    const int listen = s.listen;
    for (int n = 1; n <= 4; ++n)
    {
        const auto& band = s.bands[(size_t) n - 1];
        auto& node = out.nodes[(size_t) n - 1];
        node.band = n;
        // Listening to a band enables its node even if the band is off, and disables the other
        // three.
        node.enabled = enabled && (listen != 0 ? listen == n : band.on && band.type != BandType::None);
        node.frequency = band.frequency;
        node.gain = listen != 0 ? 0.0 : band.gain;
        node.q = band.q;
        node.shape = listen != 0 ? BandType::Bell : band.type;
        node.dynamic = listen == 0 && band.dynamic;
        // Model 0 frees Q on all four bands, models 1 and 2 on the middle two, others on none.
        node.qActive = s.model == 0 || ((s.model == 1 || s.model == 2) && (n == 2 || n == 3));
    }
}
} // namespace jx::vz
