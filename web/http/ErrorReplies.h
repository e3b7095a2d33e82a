#pragma once

#include <string_view>

#include "common/errors/ErrorCode.h"
#include "web/http/HttpReply.h"

class IReporting;

namespace utils
{
class DomainError;
}

namespace web
{

// The one place where the server's error kinds become HTTP answers: a handler throws or returns a domain
// error, and the listener's edge (or the handler's outermost catch) answers with what these give.

// InvalidInput and TooLarge 400 (the server has always refused oversized content with 400), Unauthenticated
// 401, Forbidden 403, NotFound 404, Conflict 409, Busy 429, Internal 500, Unsupported 501, Unavailable 503.
int httpStatusFor(utils::ErrorCode code) noexcept;

// The stock reply of the code's status.
HttpReply replyForErrorCode(utils::ErrorCode code);
HttpReply replyForError(const utils::DomainError& error);

// Called inside a catch block at a handler's boundary: logs the exception being handled with its context
// (utils::logCaughtException) and answers it: a domain error by its code, a database error by its kind (a
// lost connection or a lock timeout 503, a duplicate 409, anything else 500), an HttpError by its status,
// anything else 500. Never throws.
HttpReply replyForCaughtException(IReporting& reporting, std::string_view context) noexcept;
// The same, logging into the process's sink.
HttpReply replyForCaughtException(std::string_view context) noexcept;

}  // namespace web
