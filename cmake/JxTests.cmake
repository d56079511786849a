# Test registration rules.
#
#   jx_add_test(<name> SOURCES ... LIBS ... [LABELS <label>] [NEEDS <target>...])
#       one GoogleTest executable; its cases become CTest tests carrying the label. NEEDS names
#       what the tests run or load (bundles, peer programs): built before the tests run, without
#       holding back the program's own compilation as add_dependencies() on it would.
#   jx_apply_test_rules()
#       the rules below for the tests of the current folder that add_test() registered itself;
#       jx_add_test calls it, so only folders without any jx_add_test need to.
#
# Label selection. A tree builds and registers only the tests whose labels pass
# JX_TEST_LABELS / JX_TEST_EXCLUDE_LABELS (regular expressions, read like ctest's -L and -LE;
# tools/test.sh passes the same to both). A test program left out is not built by default and
# registers nothing; a plain test left out is disabled. The target "jx_selected_tests" builds the
# selected programs and what the selected plain tests name in their environment, so a sanitizer
# tree builds only what its tests run.
#
# Web views. A browser test starts a WebKitGTK or Chromium process tree of a few hundred MB. Tests
# labelled "*browser*" or "web" each take one "web_view" slot of the tree's resource file,
# <build>/jx-test-resources.json, which holds JX_WEB_VIEW_SLOTS: with
#   ctest --resource-spec-file jx-test-resources.json
# (tools/test.sh passes it) no more than that many run at once, whatever --parallel is.

find_package(GTest REQUIRED)
include(GoogleTest)

set(JX_TEST_LABELS "" CACHE STRING "Only the tests with a label matching this regular expression (empty: all)")
set(JX_TEST_EXCLUDE_LABELS "" CACHE STRING "Leave out the tests with a label matching this regular expression")

cmake_host_system_information(RESULT _jx_memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
# Measured: five host editor tests at once took 3.2 GB; one slot per 3 GB leaves the rest of
# the memory to the other tests running beside them.
math(EXPR _jx_web_view_slots "${_jx_memory_mib} / 3072")
if(_jx_web_view_slots LESS 1)
  set(_jx_web_view_slots 1)
elseif(_jx_web_view_slots GREATER 8)
  set(_jx_web_view_slots 8)
endif()
set(JX_WEB_VIEW_SLOTS "${_jx_web_view_slots}" CACHE STRING "Browser tests that may run at once")
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/jx-test-resources.json" CONTENT
"{ \"version\": { \"major\": 1, \"minor\": 0 },
  \"local\": [ { \"web_view\": [ { \"id\": \"0\", \"slots\": ${JX_WEB_VIEW_SLOTS} } ] } ] }
")

add_custom_target(jx_selected_tests)

# <out> is TRUE when a test with these labels belongs to this tree.
function(_jx_test_selected labels out)
  set(selected TRUE)
  if(NOT JX_TEST_LABELS STREQUAL "")
    set(selected FALSE)
    foreach(label IN LISTS labels)
      if(label MATCHES "${JX_TEST_LABELS}")
        set(selected TRUE)
      endif()
    endforeach()
  endif()
  if(NOT JX_TEST_EXCLUDE_LABELS STREQUAL "")
    foreach(label IN LISTS labels)
      if(label MATCHES "${JX_TEST_EXCLUDE_LABELS}")
        set(selected FALSE)
      endif()
    endforeach()
  endif()
  set(${out} ${selected} PARENT_SCOPE)
endfunction()

function(_jx_is_web_view_test labels out)
  set(web_view FALSE)
  foreach(label IN LISTS labels)
    if(label MATCHES "browser" OR label STREQUAL "web")
      set(web_view TRUE)
    endif()
  endforeach()
  set(${out} ${web_view} PARENT_SCOPE)
endfunction()

function(jx_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;NEEDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  jx_use_framework_pch(${name})
  jx_apply_test_rules()
  # Discovered tests take one label: the discovery step splits lists apart. Label filters are
  # regular expressions, so a label such as "rack-browser" is matched by "rack" and by "browser".
  list(LENGTH T_LABELS label_count)
  if(label_count GREATER 1)
    message(FATAL_ERROR "${name}: give one label (e.g. rack-browser), not ${T_LABELS}")
  endif()

  _jx_test_selected("${T_LABELS}" selected)
  if(NOT selected)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  add_dependencies(jx_selected_tests ${name} ${T_NEEDS})

  set(properties LABELS "${T_LABELS}")
  _jx_is_web_view_test("${T_LABELS}" web_view)
  if(web_view)
    list(APPEND properties RESOURCE_GROUPS web_view:1)
  endif()
  # Test names carry the parameter's name, never its printed value (build paths, addresses).
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES ${properties})
endfunction()

function(jx_apply_test_rules)
  get_property(scheduled DIRECTORY PROPERTY JX_TEST_RULES_SCHEDULED)
  if(NOT scheduled)
    set_property(DIRECTORY PROPERTY JX_TEST_RULES_SCHEDULED TRUE)
    # At the end of the folder, once its add_test calls and their properties are in.
    cmake_language(DEFER CALL _jx_apply_plain_test_rules)
  endif()
endfunction()

function(_jx_apply_plain_test_rules)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} LABELS labels)
    if(NOT labels)
      set(labels "")
    endif()
    _jx_test_selected("${labels}" selected)
    if(NOT selected)
      set_tests_properties(${test} PROPERTIES DISABLED ON)
      continue()
    endif()

    _jx_is_web_view_test("${labels}" web_view)
    if(web_view)
      set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS web_view:1)
    endif()

    # What the test reads from the build, it names by target in its environment.
    get_test_property(${test} ENVIRONMENT environment)
    string(REGEX MATCHALL "\\$<TARGET_[A-Z_]+:[A-Za-z0-9_.+-]+" references "${environment}")
    foreach(reference IN LISTS references)
      string(REGEX REPLACE ".*:" "" needed "${reference}")
      if(TARGET ${needed})
        add_dependencies(jx_selected_tests ${needed})
      endif()
    endforeach()
  endforeach()
endfunction()
