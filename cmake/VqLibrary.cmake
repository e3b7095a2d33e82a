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
