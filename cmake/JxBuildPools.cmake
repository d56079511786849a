# Memory-aware build pools. The framework's units and the VST3 client unit each need up to a few
# GB to compile (more with sanitizers); running one per core runs a 32-core, 24 GB machine out of
# memory. They go through the "jx_heavy" pool, sized from the machine's memory; links (large
# static libraries, sanitizer runtimes) through "jx_link". Only the Ninja generators use pools.

cmake_host_system_information(RESULT _jx_memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
if(JX_SANITIZE)
  set(_jx_heavy_mib 3072)
else()
  set(_jx_heavy_mib 2048)
endif()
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
