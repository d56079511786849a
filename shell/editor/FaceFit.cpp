#include "FaceFit.h"

namespace jx
{
double FaceFit::allowedAspect (double aspect) const
{
    if (! std::isfinite (aspect) || aspect <= 0.0)
        aspect = startAspect;

    // Wider than the widest window at its lowest, or narrower than the narrowest at its tallest,
    // cannot be shown within the limits at all.
    return juce::jlimit ((double) minWidth / maxHeight, (double) maxWidth / minHeight, aspect);
}

juce::Rectangle<int> FaceFit::sizeAt (int width, double aspect) const
{
    aspect = allowedAspect (aspect);

    // The widths whose heights at this aspect stay within the height limits too.
    const auto narrowest = std::max (minWidth, (int) std::ceil (minHeight * aspect));
    const auto widest = std::min (maxWidth, (int) std::floor (maxHeight * aspect));
    const auto w = juce::jlimit (narrowest, std::max (narrowest, widest), width);
    const auto h = juce::jlimit (minHeight, maxHeight, juce::roundToInt (w / aspect));
    return { w, h };
}

namespace
{
// A state restored from the host's block holds its properties as text.
std::optional<double> numberIn (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isDouble())
        return (double) value;

    if (value.isString())
    {
        const auto text = value.toString().trim();

        if (text.isNotEmpty() && text.containsOnly ("0123456789.+-eE"))
            return text.getDoubleValue();
    }

    return std::nullopt;
}
} // namespace

int FaceFit::widthFrom (const juce::var& stored) const
{
    const auto number = numberIn (stored);

    if (! number || ! std::isfinite (*number))
        return juce::jlimit (minWidth, maxWidth, defaultWidth);

    return (int) juce::jlimit ((double) minWidth, (double) maxWidth, *number);
}
} // namespace jx
