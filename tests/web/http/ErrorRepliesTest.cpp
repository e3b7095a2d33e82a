/*
 * Checks how failures become HTTP replies and log lines. An error code is mapped to a status, and
 * the status picks the stock page and the status line. Caught exceptions take the same way after
 * being logged, with database errors first sorted into a code by their number. The case tables pin
 * each mapping, so a changed status shows up here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/errors/Bug.h"
#include "common/errors/DomainError.h"
#include "common/errors/LogCaught.h"
#include "common/vocabulary/http/HttpStatusLines.h"
#include "db/SqlErrorCode.h"
#include "db/mysql/MySQLException.h"
#include "support/RecordingReporter.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpError.h"

namespace
{

using utils::ErrorCode;

// The first buffer is the status line with its CRLF. It is copied into a string because the buffer
// list is a temporary that ends with this statement.
std::string statusLineOf(const web::HttpReply& reply)
{
    return std::string(reply.toBuffers().front());
}

}  // namespace

TEST(ErrorReplies, EachKindHasItsStatusAndStockPage)
{
    struct Case
    {
        ErrorCode code;
        int status;
        const char* statusLine;
    };
    // InvalidInput and TooLarge share 400, so the status alone does not give the code back. The
    // HTTP version belongs to the line of each status: 409 goes out as 1.1, the others here as
    // 1.0.
    const Case cases[] = {
        {ErrorCode::InvalidInput, 400, "HTTP/1.0 400 Bad Request\r\n"},
        {ErrorCode::TooLarge, 400, "HTTP/1.0 400 Bad Request\r\n"},
        {ErrorCode::Unauthenticated, 401, "HTTP/1.0 401 Unauthorized\r\n"},
        {ErrorCode::Forbidden, 403, "HTTP/1.0 403 Forbidden\r\n"},
        {ErrorCode::NotFound, 404, "HTTP/1.0 404 Not Found\r\n"},
        {ErrorCode::Conflict, 409, "HTTP/1.1 409 Conflict\r\n"},
        {ErrorCode::Busy, 429, "HTTP/1.0 429 Too Many Requests\r\n"},
        {ErrorCode::Internal, 500, "HTTP/1.0 500 Internal Server Error\r\n"},
        {ErrorCode::Unsupported, 501, "HTTP/1.0 501 Not Implemented\r\n"},
        {ErrorCode::Unavailable, 503, "HTTP/1.0 503 Service Unavailable\r\n"},
    };
    for (const Case& c : cases)
    {
        const std::string name(utils::errorCodeName(c.code));
        EXPECT_EQ(web::httpStatusFor(c.code), c.status) << name;
        const web::HttpReply reply = web::replyForError(utils::DomainError(c.code, "refused", "not for the client"));
        EXPECT_EQ(reply.status, c.status) << name;
        EXPECT_EQ(statusLineOf(reply), c.statusLine) << name;
        // The stock page of the status, never the error's own texts.
        EXPECT_EQ(reply.joinedContent(), web::HttpReply::stockContent(c.status)) << name;
        EXPECT_EQ(reply.getHeaderValues("Content-Type"), std::vector<std::string>{"text/html"}) << name;
    }
}

TEST(ErrorReplies, ACodeOutsideTheKindsIsReportedAsABugAndAnswered500)
{
    // No code of the server's makes such a value: the release handling reports it and answers 500.
    const utils::ReleaseInvariantHandling releaseHandling;
    const auto sink = std::make_shared<vqtest::RecordingReporter>();
    // The sink is set for the whole process, so it is taken out again before the first check. An
    // ASSERT that fails returns at once and would otherwise leave the sink in place for later
    // tests.
    utils::setProcessReporting(sink);
    // The cast makes a value that no enumerator has, which is the only way to reach the fallback
    // from here.
    const int status = web::httpStatusFor(static_cast<ErrorCode>(99));
    utils::resetProcessReporting(sink.get());
    EXPECT_EQ(status, 500);
    ASSERT_EQ(sink->lines().size(), 1u);
    EXPECT_EQ(sink->lines()[0].first, Critical);
    EXPECT_NE(sink->lines()[0].second.find("ErrorReplies.cpp:"), std::string::npos) << sink->lines()[0].second;
    EXPECT_NE(sink->lines()[0].second.find("an error code outside its enumeration"), std::string::npos);
}

// Each thrower raises one kind of exception, and the reply is made from whatever is in flight. The
// logged line is the given context, a colon and the exception's text; for a thrown int, which has
// no text, it ends in "unknown error". The domain error is logged as Info, the rest as Error.
TEST(ErrorReplies, ACaughtExceptionIsLoggedAndAnsweredByItsKind)
{
    struct Case
    {
        const char* what;
        std::function<void()> thrower;
        int status;
        int level;
        std::string line;
    };
    // The database errors carry MariaDB's own error numbers: 2006 server gone, 1205 lock wait timeout,
    // 1213 deadlock, 1062 duplicate entry, 1406 data too long, 1064 syntax error.
    const Case cases[] = {
        {"domain", [] { throw utils::DomainError(ErrorCode::NotFound, "No such incident"); }, 404, Info,
         "Reading the incident: No such incident"},
        {"gone", [] { throw dbc::my_sql::MySQLException("Server has gone away", "HY000", 2006, "SELECT 1"); }, 503,
         Error, "Reading the incident: Server has gone away"},
        {"lock", [] { throw dbc::my_sql::MySQLException("Lock wait timeout", "HY000", 1205, "UPDATE t"); }, 503, Error,
         "Reading the incident: Lock wait timeout"},
        {"deadlock", [] { throw dbc::my_sql::MySQLException("Deadlock found", "40001", 1213, "UPDATE t"); }, 503, Error,
         "Reading the incident: Deadlock found"},
        {"duplicate", [] { throw dbc::my_sql::MySQLException("Duplicate entry", "23000", 1062, "INSERT"); }, 409, Error,
         "Reading the incident: Duplicate entry"},
        {"too long", [] { throw dbc::my_sql::MySQLException("Data too long", "22001", 1406, "INSERT"); }, 400, Error,
         "Reading the incident: Data too long"},
        {"syntax", [] { throw dbc::my_sql::MySQLException("You have an error", "42000", 1064, "SELEC"); }, 500, Error,
         "Reading the incident: You have an error"},
        {"http", [] { throw web::HttpError(403); }, 403, Error, "Reading the incident: HTTP error 403"},
        {"other", [] { throw std::logic_error("unexpected state"); }, 500, Error,
         "Reading the incident: unexpected state"},
        {"unknown", [] { throw 3; }, 500, Error, "Reading the incident: unknown error"},
    };
    for (const Case& c : cases)
    {
        // A new sink for each case, so that exactly one line can be demanded of it.
        vqtest::RecordingReporter sink;
        web::HttpReply reply;
        try
        {
            c.thrower();
            // Reached only if the thrower returns. FAIL records the failure and leaves the test by
            // return, so the catch below does not swallow it.
            FAIL() << c.what;
        }
        catch (...)
        {
            // Has to be called inside the handler: it is not given the exception and can find it
            // only while it is being handled.
            reply = web::replyForCaughtException(sink, "Reading the incident");
        }
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_EQ(reply.joinedContent(), web::HttpReply::stockContent(c.status)) << c.what;
        ASSERT_EQ(sink.lines().size(), 1u) << c.what;
        EXPECT_EQ(sink.lines()[0].first, c.level) << c.what;
        EXPECT_EQ(sink.lines()[0].second, c.line) << c.what;
    }
}

// The code and the retry answer are separate: 1205 and 1045 are both Unavailable, but only 1205 is
// recoverable. A caller that decides on a retry must therefore ask isRecoverable() and not go by
// the code.
TEST(ErrorReplies, ADatabaseErrorKeepsItsKindForTheRetryPolicy)
{
    struct Case
    {
        std::int32_t number;
        bool recoverable;
        ErrorCode code;
    };
    // 1045 access denied: the server cannot reach its database, which an operator must mend.
    const Case cases[] = {
        {2013, true, ErrorCode::Unavailable},   {1205, true, ErrorCode::Unavailable},
        {1045, false, ErrorCode::Unavailable},  {1062, false, ErrorCode::Conflict},
        {1406, false, ErrorCode::InvalidInput}, {1146, false, ErrorCode::Internal},
    };
    for (const Case& c : cases)
    {
        // Text, SQL state and statement are the same for every case, so the results can depend on
        // the number alone.
        const dbc::my_sql::MySQLException error("error", "HY000", c.number, "SELECT 1");
        EXPECT_EQ(error.isRecoverable(), c.recoverable) << c.number;
        EXPECT_EQ(dbc::sqlErrorCode(error), c.code) << c.number;
    }
}
