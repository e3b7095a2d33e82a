/*
 * Turns error codes and caught exceptions into HTTP replies. A caught exception is logged, sorted
 * into an error code or an explicit status by caughtErrorCode, and answered with the stock page of
 * that status. The noexcept functions fall back to simpler replies when building one throws.
 */
#include "web/http/ErrorReplies.h"

#include <exception>

#include "common/errors/Bug.h"
#include "common/errors/DomainError.h"
#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "db/SQLException.h"
#include "db/SqlErrorCode.h"
#include "web/http/HttpError.h"

namespace web
{

namespace
{

// The code of what is being handled; Internal for anything the server did not classify.
utils::ErrorCode caughtErrorCode(const std::exception_ptr& current, int& httpErrorStatus)
{
    // Stays 0 unless an HttpError is caught, which is how the caller knows whether to use the
    // status or the returned code.
    httpErrorStatus = 0;
    try
    {
        // Rethrowing lets the catch clauses sort the exception by type. A null pointer throws
        // nothing and falls through to Internal.
        if (current)
            std::rethrow_exception(current);
    }
    catch (const utils::DomainError& e)
    {
        return e.code();
    }
    catch (const dbc::SQLException& e)
    {
        return dbc::sqlErrorCode(e);
    }
    catch (const HttpError& e)
    {
        // An HttpError has a status and no error code, so the status leaves through the parameter
        // and the Internal returned below is ignored.
        httpErrorStatus = e.status();
    }
    catch (...)
    {
    }
    return utils::ErrorCode::Internal;
}

HttpReply internalErrorReply() noexcept
{
    try
    {
        return HttpReply::stockReply(500);
    }
    catch (...)
    {
        // Out of memory for even the stock page: an empty 500 still ends the request.
        return HttpReply();
    }
}

}  // namespace

int httpStatusFor(utils::ErrorCode code) noexcept
{
    // There is no default case, so a compiler can warn when a new code lacks a status.
    switch (code)
    {
    case utils::ErrorCode::InvalidInput:
    case utils::ErrorCode::TooLarge:
        return 400;
    case utils::ErrorCode::Unauthenticated:
        return 401;
    case utils::ErrorCode::Forbidden:
        return 403;
    case utils::ErrorCode::NotFound:
        return 404;
    case utils::ErrorCode::Conflict:
        return 409;
    case utils::ErrorCode::Busy:
        return 429;
    case utils::ErrorCode::Internal:
        return 500;
    case utils::ErrorCode::Unsupported:
        return 501;
    case utils::ErrorCode::Unavailable:
        return 503;
    }
    VQ_BUG_IF(true, "an error code outside its enumeration");
    return 500;
}

HttpReply replyForErrorCode(utils::ErrorCode code)
{
    return HttpReply::stockReply(httpStatusFor(code));
}

HttpReply replyForError(const utils::DomainError& error)
{
    return replyForErrorCode(error.code());
}

HttpReply replyForCaughtException(IReporting& reporting, std::string_view context) noexcept
{
    utils::logCaughtException(reporting, context);
    try
    {
        int httpErrorStatus = 0;
        const utils::ErrorCode code = caughtErrorCode(std::current_exception(), httpErrorStatus);
        // An explicit status goes first: HttpError(414) is answered 414, not the 500 of Internal.
        if (httpErrorStatus != 0)
            return HttpReply::stockReply(httpErrorStatus);
        return replyForErrorCode(code);
    }
    catch (...)
    {
        // Building a reply allocates and can throw, which in a noexcept function would end the
        // process.
        return internalErrorReply();
    }
}

HttpReply replyForCaughtException(std::string_view context) noexcept
{
    // The local pointer keeps the sink alive until the reply is made.
    const std::shared_ptr<IReporting> sink = utils::processReporting();
    if (sink)
        return replyForCaughtException(*sink, context);
    return replyForCaughtException(DummyIReporting::instance(), context);
}

}  // namespace web
