#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utils
{
class JsonParserError;
}

namespace web
{

// How much of one piece of request data (a target, a body) a log line shows.
inline constexpr std::size_t kRequestLogExcerptBytes = 256;

// A request body fit for a log line: the string values of every "password", "ott", "otp",
// "client_secret", "refresh_token", "access_token", "id_token" and "bearer" member, and the token of
// every "Bearer <token>", replaced by eight asterisks, whatever else the text holds (it need not be valid
// JSON; escaped quotes inside a value do not end it).
std::string maskCredentialMembers(std::string_view body);

// An excerpt of a request body for a log line: the string values of credential members masked ("ott",
// "otp", "bearer" and every member whose name holds "password", "passwd", "secret", "token", "cookie"
// or "authorization", in any case; a value cut short too; and the token of every "Bearer <token>"), escaped (utils::escapeForLog) and at most
// maxBytes long; a cut body ends in "...(body of N bytes)".
std::string requestBodyForLog(std::string_view body, std::size_t maxBytes = kRequestLogExcerptBytes);

// A request target for a log line: the values of query parameters that carry credentials (tokens,
// passwords, secrets, keys, one-time codes) masked, the rest escaped and cut to maxBytes.
std::string requestTargetForLog(std::string_view target, std::size_t maxBytes = kRequestLogExcerptBytes);

// The log report of a JSON error in a request body: "{source}: an invalid JSON at ({line},{column}).
// {message}. JSON:\"{excerpt}\"" with the body as requestBodyForLog shows it. Unlike
// JsonParserError::describe it never copies the body's lines whole.
std::string describeRequestJsonError(const utils::JsonParserError& error, std::string_view source,
                                     std::string_view body);

}  // namespace web
