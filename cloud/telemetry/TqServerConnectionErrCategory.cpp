/*
 * Lets the telemetry connection's own failures travel as Boost error codes: make_error_code pairs
 * a number with one shared category, whose message turns it back into text.
 */
#include "cloud/telemetry/TqServerConnectionErrCategory.h"

#include <string>

#include <fmt/format.h>

#include "common/utils/ProductIdentity.h"

namespace telemetry
{

const char* TqServerConnectionErrCategory::name() const noexcept
{
    // Static, so that the returned pointer stays valid after the call.
    static const std::string text = fmt::format("{} Server Connection", utils::productDisplayName());
    return text.c_str();
}

std::string TqServerConnectionErrCategory::message(int code) const
{
    switch (static_cast<TqServerConnectionErr>(code))
    {
    case TqServerConnectionErr::EmptyServerAddress:
        return "Empty server address or missing port";
    case TqServerConnectionErr::InvalidCertificatePath:
        return "Invalid certificate path";
    case TqServerConnectionErr::InvalidHttpStatus:
        return "Invalid http status returned by the server";
    case TqServerConnectionErr::MissingContentLength:
        return "Http header is missing Content-Length";
    }
    // Reached by numbers outside the enum, which give an empty text.
    return {};
}

const boost::system::error_category& tqServerConnectionErrCategory() noexcept
{
    // Categories are compared by address, so codes are equal only if they share this one instance.
    static const TqServerConnectionErrCategory category;
    return category;
}

boost::system::error_code make_error_code(TqServerConnectionErr error) noexcept
{
    return {static_cast<int>(error), tqServerConnectionErrCategory()};
}

}  // namespace telemetry
