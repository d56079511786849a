# jx_add_web_page(<target> FUNCTION <namespace::name> PAGE <index.html> [BUNDLE <name.bundle>])
#
# Embeds a faceplate page into <target> and defines `jx::WebResourceTable <namespace::name>()`
# listing the served files:
#   "/index.html"                   PAGE
#   "/<name>.js"                    the files the BUNDLE lists, joined in order with "\n"
#   "/juce/index.js"                the framework's frontend library
#   "/juce/check_native_interop.js" the framework's interop check
# A bundle file lists one source per line, relative to the bundle's folder; blank lines and lines
# starting with '#' are skipped.
#
# A page that stays one document pulls shared scripts in instead: an empty element
#   <script data-jx-inline="../../../web/shared/bus.js"></script>
# (path relative to PAGE) is served as an inline <script> holding that file, its other attributes
# kept. The file must not hold "</script" or "<!--"; includes inside scripts, styles, comments or
# included files are not expanded. Included files count as inputs: editing one re-embeds the page.
#
# The jx_webembed tool does the work: every served text becomes ASCII-only with the same meaning,
# and the served files also land in <build>/<target>_web/served/ exactly as they are embedded (a
# look in a plain browser, the tests).

function(jx_add_web_page target)
  cmake_parse_arguments(W "" "FUNCTION;PAGE;BUNDLE" "" ${ARGN})
  get_filename_component(page "${W_PAGE}" ABSOLUTE)
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_web")
  set(output "${out_dir}/ServedFiles.cpp")
  set(args --page "${page}"
           --juce-scripts "${JUCE_MODULES_DIR}/juce_gui_extra/native/javascript"
           --out-dir "${out_dir}/served"
           --cpp "${output}" --function "${W_FUNCTION}"
           --depfile "${out_dir}/ServedFiles.d")
  set(inputs "${page}")

  if(W_BUNDLE)
    get_filename_component(bundle "${W_BUNDLE}" ABSOLUTE)
    list(APPEND args --bundle "${bundle}")
    list(APPEND inputs "${bundle}")
  endif()

  file(MAKE_DIRECTORY "${out_dir}")
  add_custom_command(OUTPUT "${output}"
      COMMAND jx_webembed ${args}
      DEPENDS jx_webembed ${inputs}
      DEPFILE "${out_dir}/ServedFiles.d"
      COMMENT "Embedding the page of ${target}"
      VERBATIM)
  target_sources(${target} PRIVATE "${output}")
  set_property(TARGET ${target} PROPERTY JX_SERVED_DIR "${out_dir}/served")
endfunction()
