#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jx::test
{
/** A state block as a hostile session or preset file would carry it. */
struct HostileStateBlock
{
    std::string name;
    std::string bytes; // the whole block: framework XML header and text
};

/** Wraps XML text in the framework's state-block header ("VC2!", length). */
inline std::string xmlStateBlock (const std::string& text)
{
    std::string block = "VC2!";
    const auto length = (uint32_t) text.size() + 1;

    for (int shift = 0; shift < 32; shift += 8)
        block += (char) ((length >> shift) & 0xff);

    block += text;
    block += '\0';
    return block;
}

/** Blocks whose root is "PARAMS" but which would stall or crash the framework's XML parser,
    or make it read files: every one must be refused without a change. */
inline std::vector<HostileStateBlock> hostileStateBlocks()
{
    std::string deep = "<PARAMS>";
    for (int i = 0; i < 30000; ++i)
        deep += "<a>";
    for (int i = 0; i < 30000; ++i)
        deep += "</a>";
    deep += "</PARAMS>";

    std::string wide = "<PARAMS";
    for (int i = 0; i < 2000; ++i)
        wide += " a" + std::to_string (i) + "=\"1\"";
    wide += "/>";

    std::string huge = "<PARAMS>";
    while (huge.size() < 400 * 1024)
        huge += "<PARAM id=\"output\" value=\"1\"/>";
    huge += "</PARAMS>";

    return {
        { "self-referencing entity",
          xmlStateBlock ("<?xml version=\"1.0\"?><!DOCTYPE PARAMS [<!ENTITY a \"&a;&a;\">]><PARAMS x=\"&a;\"/>") },
        { "entity expansion",
          xmlStateBlock ("<!DOCTYPE PARAMS [<!ENTITY a \"aaaaaaaaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                         "<PARAMS x=\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"/>") },
        { "external document type", xmlStateBlock ("<!DOCTYPE PARAMS SYSTEM \"/dev/zero\"><PARAMS/>") },
        { "undeclared entity", xmlStateBlock ("<PARAMS x=\"&undeclared;\"/>") },
        { "nesting 30000 deep", xmlStateBlock (deep) },
        { "2000 attributes on one element", xmlStateBlock (wide) },
        { "400 KB of elements", xmlStateBlock (huge) },
    };
}

/** The bytes of one of hostileStateBlocks() by its name (empty when there is none). */
inline std::string hostileStateBlock (const std::string& name)
{
    for (auto& block : hostileStateBlocks())
        if (block.name == name)
            return block.bytes;

    return {};
}
} // namespace jx::test
