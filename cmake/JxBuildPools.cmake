# Memory-aware build pools. The framework's units need up to 2 GB each to compile (measured:
# juce_gui_basics 1.9 GB, with the sanitizer trees' -O1 2.0 GB; the project's own units stay under
# 1 GB); running one per core runs a 32-core, 24 GB machine out of memory. They go through the
# "jx_heavy" pool, sized from the machine's memory with room for the other jobs beside them;
# links (large static libraries, sanitizer runtimes) through "jx_link". Only the Ninja
# generators use pools.

cmake_host_system_information(RESULT _jx_memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
set(_jx_heavy_mib 2048)
math(EXPR _jx_heavy_jobs "${_jx_memory_mib} / (${_jx_heavy_mib} * 2)")
if(_jx_heavy_jobs LESS 1)
  set(_jx_heavy_jobs 1)
endif()
math(EXPR _jx_link_jobs "${_jx_memory_mib} / 2048")
if(_jx_link_jobs LESS 1)
  set(_jx_link_jobs 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS jx_heavy=${_jx_heavy_jobs} jx_link=${_jx_link_jobs})
set(CMAKE_JOB_POOL_LINK jx_link)
