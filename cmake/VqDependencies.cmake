# Third-party libraries, all from Debian packages (scripts/setup installs them).
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(Boost 1.81.0 EXACT CONFIG REQUIRED COMPONENTS filesystem program_options regex thread system date_time container)
find_package(fmt REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Protobuf REQUIRED)
# Debian's gRPC brings its CMake configuration: the C++ library and the code generator plugin.
find_package(gRPC CONFIG REQUIRED)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
find_path(MARIADB_INCLUDE_DIR mysql.h PATH_SUFFIXES mariadb REQUIRED)

# Boost.Asio and friends need no Boost library of their own; keep their heavy headers out of widely included
# headers. Asio's compiled part is built once, in common/asio, rather than in every source that uses Asio
# (about a third of such a source's compile time): its headers then only declare it.
add_compile_definitions(BOOST_ASIO_NO_DEPRECATED BOOST_BIND_GLOBAL_PLACEHOLDERS BOOST_ASIO_SEPARATE_COMPILATION)
