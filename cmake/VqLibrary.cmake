# vq_group_unity_sources(VAR): orders the sources listed in VAR so that those using one of the third-party parts
# that cost seconds per unity batch (the generated protobuf code, Boost.Regex, <regex>, Boost.Asio and Beast) come
# first, each part's users together. A batch takes the sources in list order and parses or instantiates such a
# part once for all its files, so grouped users pay for it in as few batches as they fill instead of once in
# every batch one of them lands in. Within a group, and among the rest, the order stays that of the list. A
# source counts by what it names itself; one that reaches a part only through our headers stays with the rest.
set(VQ_UNITY_HEAVY_PARTS "\\.pb\\.h\"" "boost/regex|boost::regex" "<regex>|std::w?regex" "boost/(asio|beast)")
function(vq_group_unity_sources var)
  # Sources that fit in one batch compile together whatever their order.
  list(LENGTH ${var} source_count)
  if(NOT CMAKE_UNITY_BUILD OR source_count LESS_EQUAL CMAKE_UNITY_BUILD_BATCH_SIZE)
    return()
  endif()
  list(JOIN VQ_UNITY_HEAVY_PARTS "|" any_part)
  set(rest)
  foreach(src IN LISTS ${var})
    set(group)
    if(src MATCHES "\\.(cpp|cc|cxx)$" AND EXISTS ${src})
      file(STRINGS ${src} lines REGEX "${any_part}")
      set(index 0)
      foreach(part IN LISTS VQ_UNITY_HEAVY_PARTS)
        if(lines MATCHES "${part}")
          set(group ${index})
          break()
        endif()
        math(EXPR index "${index} + 1")
      endforeach()
    endif()
    if("${group}" STREQUAL "")
      list(APPEND rest ${src})
    else()
      list(APPEND group_${group} ${src})
    endif()
  endforeach()
  set(ordered)
  list(LENGTH VQ_UNITY_HEAVY_PARTS count)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    list(APPEND ordered ${group_${index}})
  endforeach()
  set(${var} ${ordered} ${rest} PARENT_SCOPE)
endfunction()

# vq_folder_library(NAME [DEPS targets...] [EXCLUDE files...])
# Builds every .cpp below the calling folder into the static library vq_NAME: a top-level folder is one
# library at one place in scripts/layers.txt. Sources are globbed so that adding a file needs no edit
# here (the build re-checks the globs).
function(vq_folder_library name)
  cmake_parse_arguments(A "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS A_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(NOT srcs)
    # A folder without sources yet still gives a library, so that dependents link the same way.
    set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/vq_${name}_empty.cpp)
    file(WRITE ${placeholder} "namespace { [[maybe_unused]] int vqEmptyLibrary = 0; }\n")
    set(srcs ${placeholder})
  endif()
  vq_group_unity_sources(srcs)
  add_library(vq_${name} STATIC ${srcs})
  target_include_directories(vq_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(vq_${name} PUBLIC ${A_DEPS})
  vq_use_pch(vq_${name} vq_pch_library)
endfunction()

# vq_link_all_schemas(TARGET): the program registers every wire schema in the generated pool before main,
# whether or not its code names a message of it (the linker would leave such objects out of vq_proto).
function(vq_link_all_schemas target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:vq_proto_schemas>)
  target_link_libraries(${target} PRIVATE protobuf::libprotobuf gRPC::grpc++)
  target_include_directories(${target} PRIVATE ${PROJECT_BINARY_DIR}/proto)
endfunction()
