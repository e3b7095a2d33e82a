/*
 * Declares the telemetry connection's failure codes and their link to Boost's error codes.
 */
#pragma once

#include <boost/system/error_code.hpp>

namespace telemetry
{

// None of the values is 0, since an error_code of 0 means success.
enum class TqServerConnectionErr : int
{
    EmptyServerAddress = 10,
    InvalidCertificatePath = 11,
    InvalidHttpStatus = 20,
    MissingContentLength = 21,
};

// The error category of the telemetry connection.
class TqServerConnectionErrCategory : public boost::system::error_category
{
public:
    const char* name() const noexcept override;
    std::string message(int code) const override;
};

const boost::system::error_category& tqServerConnectionErrCategory() noexcept;
// In the enum's namespace, so that unqualified calls find it.
boost::system::error_code make_error_code(TqServerConnectionErr error) noexcept;

}  // namespace telemetry
