// The compiled part of Boost.Asio's TLS layer (contexts, the OpenSSL engine, its errors and host name checks),
// built once here for the same reason as AsioImplementation.cpp.
#include <boost/asio/ssl/impl/src.hpp>
