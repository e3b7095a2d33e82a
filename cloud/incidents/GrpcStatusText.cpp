#include "cloud/incidents/GrpcStatusText.h"

#include <array>

#include "common/json/JsonEscape.h"
#include "common/utils/TextConversion.h"
#include "google/rpc/status.pb.h"

namespace kelvo
{

namespace
{

// Indexed by the code plus one: DO_NOT_USE is -1.
constexpr std::array<std::string_view, 18> kStatusCodeNames = {
    "DO_NOT_USE",          "OK",        "CANCELLED",      "UNKNOWN",           "INVALID_ARGUMENT",
    "DEADLINE_EXCEEDED",   "NOT_FOUND", "ALREADY_EXISTS", "PERMISSION_DENIED", "RESOURCE_EXHAUSTED",
    "FAILED_PRECONDITION", "ABORTED",   "OUT_OF_RANGE",   "UNIMPLEMENTED",     "INTERNAL",
    "UNAVAILABLE",         "DATA_LOSS", "UNAUTHENTICATED"};

void appendJsonText(std::string& out, std::string_view text)
{
    if (utils::isValidUtf8(text))
        utils::appendJsonEscaped(out, text);
    else
        utils::appendJsonEscaped(out, utils::toUtf8(utils::toWideReplacing(text)));
}

}  // namespace

std::string_view statusCodeName(grpc::StatusCode code) noexcept
{
    const int value = static_cast<int>(code);
    if (value < -1 || value > 16)
        return "UNKNOWN";
    return kStatusCodeNames[static_cast<std::size_t>(value + 1)];
}

std::string statusDetailsText(const grpc::Status& status)
{
    const std::string& serialised = status.error_details();
    if (serialised.empty())
        return {};
    google::rpc::Status details;
    if (!details.ParseFromString(serialised))
        return "failed to deserialize error_details";
    std::string text;
    for (const auto& entry : details.details())
    {
        if (!text.empty())
            text += ", ";
        text += entry.type_url();
    }
    return text;
}

std::string statusText(const grpc::Status& status, bool json, bool withDetails)
{
    const std::string_view code = statusCodeName(status.error_code());
    std::string text;
    if (json)
    {
        text = R"({"code": ")";
        text += code;
        text += R"(", "message": ")";
        appendJsonText(text, status.error_message());
        text += '"';
        if (withDetails)
        {
            text += R"(, "details": ")";
            appendJsonText(text, statusDetailsText(status));
            text += '"';
        }
        text += '}';
        return text;
    }
    // An OK status reads as its code in parentheses, whatever message it carries.
    if (!status.ok())
        text = status.error_message();
    text += '(';
    text += code;
    text += ')';
    if (withDetails)
    {
        text += ", details=[";
        text += statusDetailsText(status);
        text += ']';
    }
    return text;
}

}  // namespace kelvo
