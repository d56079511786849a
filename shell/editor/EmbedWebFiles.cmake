# Script mode (cmake -P): writes a C++ source holding the served files of one page as byte arrays.
#   -DOUTPUT=<file.cpp> -DFUNCTION=<qualified name> -DMANIFEST=<file>
# The manifest has one line per served file: "<url path>|<kind>|<source>[,<source>...]", kind "html"
# or "js" (a MIME type would carry a semicolon, which CMake lists cannot hold).
# Several sources are joined in order with one "\n" between two sources (the page bundle rule).

file(STRINGS "${MANIFEST}" entries)
set(arrays "")
set(rows "")
set(index 0)

foreach(entry IN LISTS entries)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 url)
  list(GET fields 1 kind)
  if(kind STREQUAL "html")
    set(mime "text/html; charset=utf-8")
  elseif(kind STREQUAL "js")
    set(mime "text/javascript")
  else()
    message(FATAL_ERROR "Unknown kind '${kind}' in ${MANIFEST}")
  endif()
  list(GET fields 2 sources)
  string(REPLACE "," ";" sources "${sources}")

  set(hex "")
  set(first TRUE)
  foreach(source IN LISTS sources)
    file(READ "${source}" part HEX)
    if(NOT first)
      string(APPEND hex "0a")
    endif()
    set(first FALSE)
    string(APPEND hex "${part}")
  endforeach()

  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "const unsigned char file${index}[${size} + 1] = {\n${bytes}0 };\n\n")
  string(APPEND rows "        { \"${url}\", file${index}, ${size}, \"${mime}\" },\n")
  math(EXPR index "${index} + 1")
endforeach()

string(REGEX MATCH "^(.*)::([^:]+)$" _ "${FUNCTION}")
set(namespace "${CMAKE_MATCH_1}")
set(name "${CMAKE_MATCH_2}")

file(WRITE "${OUTPUT}.tmp"
"// Generated from the page sources at build time; do not edit.
#include \"editor/WebResources.h\"

namespace
{
${arrays}}

namespace ${namespace}
{
jx::WebResourceTable ${name}()
{
    static const jx::WebFile files[] = {
${rows}    };
    return { files, std::size (files) };
}
}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
