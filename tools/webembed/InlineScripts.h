#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace jx::webembed
{
/** Name of the attribute that asks for a script file to be written into the page. */
inline constexpr const char* inlineAttribute = "data-jx-inline";

/** Thrown for an include the page cannot hold; the message says which and why. */
struct InlineError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** The script text to write in place of one include, given the attribute's value. */
using ScriptLoader = std::function<std::string (const std::string& reference)>;

/**
    Page markup with every `<script data-jx-inline="file.js"></script>` replaced by an inline
    script holding `load ("file.js")`; the element's other attributes stay. Scripts, styles and
    comments are not searched for includes, and loaded text is not either.

    Throws InlineError for an include element with content or a `src`, or with an empty value,
    and for loaded text that would end the inline script early ("</script" or "<!--").
*/
std::string inlineScripts (const std::string& markup, const ScriptLoader& load);
} // namespace jx::webembed
