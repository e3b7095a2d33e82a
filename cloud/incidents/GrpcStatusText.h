#pragma once

// The one text form of a call's final gRPC status in the log lines of the cloud clients and the console's
// gRPC connector: "{}" gives "message(CODE)", "{:d}" adds ", details=[...]", "{:j}" gives the JSON form
// {"code": "CODE", "message": "..."} and "{:jd}" (or "{:dj}") adds "details" to it.

#include <algorithm>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <grpcpp/support/status.h>

namespace kelvo
{

// The published name of a status code; a value outside -1 to 16 is "UNKNOWN".
std::string_view statusCodeName(grpc::StatusCode code) noexcept;

// The type URLs of the status's error details, joined by ", "; the empty text without details, and
// "failed to deserialize error_details" when they are no google.rpc.Status.
std::string statusDetailsText(const grpc::Status& status);

// The whole text form. Message and details are peer text: the JSON form escapes them (and replaces invalid
// UTF-8), so that a quote or a line break in a peer's message cannot end the JSON string or forge a line.
std::string statusText(const grpc::Status& status, bool json, bool withDetails);

}  // namespace kelvo

template <>
struct fmt::formatter<grpc::StatusCode> : fmt::formatter<std::string_view>
{
    template <typename FormatContext>
    auto format(grpc::StatusCode code, FormatContext& ctx) const
    {
        return fmt::formatter<std::string_view>::format(kelvo::statusCodeName(code), ctx);
    }
};

template <>
struct fmt::formatter<grpc::Status>
{
    bool json = false;
    bool details = false;

    constexpr auto parse(fmt::format_parse_context& ctx)
    {
        auto it = ctx.begin();
        for (; it != ctx.end() && *it != '}'; ++it)
        {
            if (*it == 'j')
                json = true;
            else if (*it == 'd')
                details = true;
            else
                throw fmt::format_error("grpc::Status invalid format");
        }
        return it;
    }

    template <typename FormatContext>
    auto format(const grpc::Status& status, FormatContext& ctx) const
    {
        const std::string text = kelvo::statusText(status, json, details);
        return std::copy(text.begin(), text.end(), ctx.out());
    }
};
