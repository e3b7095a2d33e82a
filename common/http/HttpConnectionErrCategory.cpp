#include "common/http/HttpConnectionErrCategory.h"

#include <string>

#include <fmt/format.h>

#include "common/utils/ProductIdentity.h"

namespace http
{

namespace
{

class HttpConnectionErrCategory : public boost::system::error_category
{
public:
    const char* name() const noexcept override
    {
        static const std::string text = fmt::format("{} Connection", utils::productDisplayName());
        return text.c_str();
    }

    std::string message(int code) const override
    {
        switch (code)
        {
        case EmptyServerAddress:
            return "Empty server address or missing port";
        case InvalidCertificatePath:
            return "Invalid certificate path";
        case EmptyProxyAddress:
            return "Empty proxy address or missing proxy port";
        case InvalidHttpStatus:
            return "Invalid http status returned by the server";
        case MissingContentLength:
            return "Http header is missing Content-Length";
        case ReplyHeadTooLarge:
            return "Http reply header block is larger than the limit";
        case ReplyBodyTooLarge:
            return "Http reply body is larger than the limit";
        default:
            return {};
        }
    }
};

}  // namespace

const boost::system::error_category& httpConnectionErrCategory() noexcept
{
    static const HttpConnectionErrCategory category;
    return category;
}

}  // namespace http
