# vq_folder_library(NAME [DEPS targets...] [EXCLUDE files...] [EXCLUDE_DIRS subfolders...])
# Builds every .cpp below the calling folder into the static library vq_NAME. Sources are globbed so
# that adding a file needs no edit here (the build re-checks the globs). A subfolder left out with
# EXCLUDE_DIRS is built by vq_sub_library instead.
function(vq_folder_library name)
  cmake_parse_arguments(A "" "" "DEPS;EXCLUDE;EXCLUDE_DIRS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS A_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  foreach(dir IN LISTS A_EXCLUDE_DIRS)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${dir}/")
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

# vq_sub_library(FOLDER SUB [DEPS targets...])
# Builds every .cpp below FOLDER/SUB into vq_FOLDER_SUB: for a subfolder that must sit above libraries
# that its own folder's library sits below. Its tests (tests/FOLDER/SUB) link it instead of vq_FOLDER.
function(vq_sub_library folder sub)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
  if(NOT srcs)
    set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/vq_${folder}_${sub}_empty.cpp)
    file(WRITE ${placeholder} "namespace { [[maybe_unused]] int vqEmptyLibrary = 0; }\n")
    set(srcs ${placeholder})
  endif()
  add_library(vq_${folder}_${sub} STATIC ${srcs})
  target_include_directories(vq_${folder}_${sub} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(vq_${folder}_${sub} PUBLIC ${A_DEPS})
  vq_use_pch(vq_${folder}_${sub} vq_pch_library)
  set_property(GLOBAL APPEND PROPERTY VQ_SUB_LIBRARIES_${folder} vq_${folder}_${sub})
endfunction()

# vq_link_all_schemas(TARGET): the program registers every wire schema in the generated pool before main,
# whether or not its code names a message of it (the linker would leave such objects out of vq_proto).
function(vq_link_all_schemas target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:vq_proto_schemas>)
  target_link_libraries(${target} PRIVATE protobuf::libprotobuf gRPC::grpc++)
  target_include_directories(${target} PRIVATE ${PROJECT_BINARY_DIR}/proto)
endfunction()
