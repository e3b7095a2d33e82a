#pragma once

#include <boost/system/error_code.hpp>

#include "common/http/HttpError.h"

namespace http
{

// Errors of our outbound HTTPS client beyond those of the network.
enum HttpConnectionErr : int
{
    EmptyServerAddress = 10,
    InvalidCertificatePath = 11,
    EmptyProxyAddress = 12,
    InvalidHttpStatus = 20,
    MissingContentLength = 21,
    ReplyHeadTooLarge = 22,
    ReplyBodyTooLarge = 23,
};

// Named "Korvan Sentivar Connection"; codes outside the table have an empty message.
const boost::system::error_category& httpConnectionErrCategory() noexcept;

inline boost::system::error_code makeErrorCode(HttpConnectionErr code) noexcept
{
    return {static_cast<int>(code), httpConnectionErrCategory()};
}

// The code of a reply refused for its size.
inline boost::system::error_code makeErrorCode(const TooLarge& error) noexcept
{
    return makeErrorCode(error.part() == TooLarge::Part::Head ? ReplyHeadTooLarge : ReplyBodyTooLarge);
}

}  // namespace http
