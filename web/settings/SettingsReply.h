#pragma once

#include <string>

#include "common/json/JsonValue.h"
#include "web/http/HttpReply.h"

namespace utils
{
class JsonObject;
}

namespace web
{

// How a settings request ended, as the page tells it: "serverError", refused input, or success.
enum class SettingsReplyStatus
{
    ServerError = 0,
    Refused = 1,
    Success = 2,
};

// {"success", "serverError", "message", "restartRequired"}, always with status 200.
HttpReply buildSettingsReply(SettingsReplyStatus status, bool restartRequired, const std::string& message);

// A section takes part only when it is an object whose "changed" is true; null otherwise.
utils::JsonValuePtr getChangedSection(const utils::JsonObject& body, const char* name);

}  // namespace web
