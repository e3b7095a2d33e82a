// The compiled part of Boost.Asio (its io_context, reactor, sockets, addresses and errors), built once here
// instead of in every source that includes an Asio header: the build defines BOOST_ASIO_SEPARATE_COMPILATION
// everywhere, so those headers only declare what this file defines.
#include <boost/asio/impl/src.hpp>
