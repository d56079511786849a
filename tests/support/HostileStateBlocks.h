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

/** The framework's VST3 client ends every block it saves with a private section:
    state, zero word, section, the section's size (64-bit little-endian), "JUCEPrivateData".
    This is that tail after the section, stating any size. */
inline std::string privateDataTail (uint64_t statedSize)
{
    std::string tail;

    for (int shift = 0; shift < 64; shift += 8)
        tail += (char) ((statedSize >> shift) & 0xff);

    return tail + "JUCEPrivateData";
}

/** A block carrying a state behind a private section whose stated size the reader must not
    trust. `applies` is true when every format must load the state in front; otherwise it may
    load it or refuse the block, but never read outside it. */
struct TrailerBlock
{
    std::string name;
    std::string bytes;
    bool applies;
};

inline std::vector<TrailerBlock> privateDataTrailerBlocks (const std::string& state)
{
    const std::string zeroWord (8, '\0');
    const auto fits = (uint64_t) state.size(); // everything in front of the zero word

    // A section of the right size that states 2^31 - 1 properties: the framework's tree
    // reader would loop over every one of them.
    std::string manyProperties = "JUCEPrivateData";
    manyProperties += '\0';
    manyProperties += std::string ("\x04\xff\xff\xff\x7f", 5);

    return {
        // Wraps the reader's arithmetic 2^46 bytes past the block, where nothing is mapped.
        { "huge size right behind the state", state + privateDataTail (0xffffc00000001000), false },
        { "size 0", state + zeroWord + privateDataTail (0), true },
        { "size exactly what fits", state + zeroWord + privateDataTail (fits), false },
        { "size one too large", state + zeroWord + privateDataTail (fits + 1), false },
        { "size 2^63", state + zeroWord + privateDataTail (uint64_t (1) << 63), false },
        { "section stating 2^31 properties",
          state + zeroWord + manyProperties + privateDataTail (manyProperties.size()), true },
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
