#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace jx::webembed
{
/** Attribute that asks for a page's script to be written into the page instead of served. */
inline constexpr const char* inlineAttribute = "data-jx-inline";

/** Thrown for a script element the page cannot use; the message says which and why. */
struct ScriptTagError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** One `<script src="...">` of a page. */
struct ScriptReference
{
    std::string src;
    bool inlined = false;   // carries data-jx-inline
    size_t begin = 0;       // the element's '<'
    size_t end = 0;         // just past its end tag (or the end of the markup)
    std::string openTag;    // its start tag without src and data-jx-inline: `<script type="module">`
};

/**
    The script elements with a `src` in page markup, in order. Scripts, styles and comments are
    not searched.

    Throws ScriptTagError for a data-jx-inline element that cannot be written in: one without a
    src, with a value ("data-jx-inline" is a flag; the src names the script), with content, or
    not closed.
*/
std::vector<ScriptReference> scriptReferences (const std::string& markup);

/**
    The markup with the element of `reference` (from scriptReferences on the same markup) replaced
    by an inline script holding `text`, its other attributes kept.

    Throws ScriptTagError for text that would end the inline script early ("</script" or "<!--").
*/
std::string writeScriptIn (const std::string& markup, const ScriptReference& reference, const std::string& text);
} // namespace jx::webembed
