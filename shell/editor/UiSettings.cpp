#include "UiSettings.h"

#include "RegularFileRead.h"

namespace jx
{
namespace
{
// The framework's JSON parser recurses per nesting level; a hostile file must not exhaust the stack.
bool nestingWithinLimit (const juce::String& text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (escaped)            escaped = false;
            else if (c == '\\')     escaped = true;
            else if (c == '"')      inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }

    return true;
}

// JSON has no "undefined"; written out it would leave a file nobody can parse.
juce::var storable (const juce::var& value)
{
    return value.isUndefined() || value.isMethod() || value.isBinaryData() ? juce::var() : value;
}
} // namespace

juce::var readUiSettingsObject (const juce::File& file)
{
    // Only a regular file, read without blocking and never past the limit: a FIFO or a link to
    // /dev/zero in its place must not stall the page or fill memory.
    const auto bytes = readRegularFile (file, maxUiSettingsBytes);

    if (! bytes.has_value())
        return {};

    const auto text = bytes->toString();

    if (text.getNumBytesAsUTF8() > (size_t) maxUiSettingsBytes || ! nestingWithinLimit (text, 64))
        return {};

    juce::var parsed;

    if (juce::JSON::parse (text, parsed).failed() || parsed.getDynamicObject() == nullptr || parsed.isArray())
        return {};

    return parsed;
}

bool writeUiSettings (const juce::File& file, const UiSettings& settings)
{
    if (! file.getParentDirectory().isDirectory())
        return false;

    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("theme", storable (settings.theme));
    object->setProperty ("customCss", storable (settings.customCss));

    const auto text = juce::JSON::toString (juce::var (object.get()));

    if (text.getNumBytesAsUTF8() > (size_t) maxUiSettingsBytes)
        return false;

    juce::TemporaryFile temporary (file);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace jx
