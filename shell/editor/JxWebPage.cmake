# jx_add_web_page(<target> FUNCTION <namespace::name> PAGE <index.html> [BUNDLE <tag.bundle>])
#
# Embeds a faceplate page into <target> and defines `jx::WebResourceTable <namespace::name>()`
# listing the served files:
#   "/index.html"                   PAGE
#   "/<tag>.js"                     the page's script, unless written into the page (below)
#   "/juce/index.js"                the framework's frontend library
#   "/juce/check_native_interop.js" the framework's interop check
#
# A page loads at most one script from its editor, `<script src="./<tag>.js"></script>`: the
# sources <tag>.bundle lists, joined in order with "\n". BUNDLE names that list; left out, it is
# the <tag>.bundle beside PAGE. A list holds one source per line, relative to the list; blank
# lines and lines starting with '#' are skipped.
#
# A page that stays one document marks that element `data-jx-inline`:
#   <script src="./jx-rack.js" data-jx-inline></script>
# and the script is written into the page as an inline <script> (its other attributes kept)
# instead of being served. Its sources must not hold "</script" or "<!--".
#
# The jx_webembed tool does the work: every served text becomes ASCII-only with the same meaning,
# and the served files also land in <build>/<target>_web/served/ exactly as they are embedded (a
# look in a plain browser, the tests). Every file read counts as an input: editing one re-embeds
# the page.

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
