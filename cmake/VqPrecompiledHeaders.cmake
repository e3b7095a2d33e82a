# Precompiled headers: the standard, fmt and Boost headers that nearly every unity batch includes are
# parsed once per build instead of once per batch. Two host targets make them, one for the libraries
# (position-independent code) and one for the test programs (position-independent executables, with
# GoogleTest); every other target reuses the host's. Only third-party headers go in: a change to a
# project header then never rebuilds them, and the standalone check (which builds without them) still
# shows a file that forgets an include.
#
# With ccache as the compiler launcher, ccache caches compiles that use a precompiled header only with
# the sloppiness below (the header's defines and time macros are hashed through its contents instead);
# the launcher is wrapped to set it, so that a warm cache still hits.

set(VQ_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <codecvt> <condition_variable> <cstddef> <cstdint> <cstring>
  <ctime> <deque> <exception> <filesystem> <functional> <iomanip> <limits> <locale> <map> <memory>
  <memory_resource> <mutex> <optional> <set> <shared_mutex> <span> <sstream> <stdexcept> <string>
  <string_view> <system_error> <unordered_map> <unordered_set> <utility> <variant> <vector>
  <fmt/format.h> <boost/functional/hash.hpp> <boost/optional.hpp> <boost/uuid/uuid.hpp>)
set(VQ_PCH_TEST_HEADERS ${VQ_PCH_HEADERS} <gtest/gtest.h> <any> <fstream> <iostream> <thread>)

if(VQ_PRECOMPILE_HEADERS AND CMAKE_CXX_COMPILER_LAUNCHER)
  list(GET CMAKE_CXX_COMPILER_LAUNCHER 0 vq_launcher)
  get_filename_component(vq_launcher ${vq_launcher} NAME)
  if(vq_launcher STREQUAL "ccache")
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
endif()

# vq_pch_host(NAME EXECUTABLE|LIBRARY HEADERS...): the target whose precompiled header others reuse.
function(vq_pch_host name kind)
  set(source ${PROJECT_BINARY_DIR}/${name}.cpp)
  if(kind STREQUAL "EXECUTABLE")
    file(WRITE ${source} "int main() { return 0; }\n")
    add_executable(${name} EXCLUDE_FROM_ALL ${source})
  else()
    file(WRITE ${source} "namespace { [[maybe_unused]] int vqPchHost = 0; }\n")
    add_library(${name} STATIC EXCLUDE_FROM_ALL ${source})
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_precompile_headers(${name} PRIVATE ${ARGN})
endfunction()

# vq_use_pch(TARGET HOST): TARGET compiles with HOST's precompiled header (when they are enabled).
function(vq_use_pch target host)
  if(VQ_PRECOMPILE_HEADERS AND TARGET ${host})
    target_precompile_headers(${target} REUSE_FROM ${host})
  endif()
endfunction()

if(VQ_PRECOMPILE_HEADERS)
  vq_pch_host(vq_pch_library LIBRARY ${VQ_PCH_HEADERS})
  target_link_libraries(vq_pch_library PRIVATE fmt::fmt Boost::headers)
endif()
