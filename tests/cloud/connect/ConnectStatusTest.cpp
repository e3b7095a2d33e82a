/*
 * Pins down two sets of small pure functions of the connect API: those that turn HTTP results of
 * the handlers into gRPC statuses with fixed message texts, and those that bound page sizes and
 * encode the position in a listing as an opaque token. Everything is checked by value, without a
 * server or any shared state.
 */
#include <gtest/gtest.h>

#include <string>

#include "cloud/connect/ConnectPaging.h"
#include "cloud/connect/ConnectStatus.h"

namespace
{

namespace connect = vq::server::connect_integration;
namespace code = connect::connect_code;

TEST(ConnectStatus, HttpStatusesMapToTheirGrpcCodes)
{
    struct Case
    {
        int http;
        int grpc;
    };
    // The mapping goes by single statuses, not by ranges: 203, 205 and 303 give Internal although
    // their neighbours give Ok or Unknown.
    const Case cases[] = {{102, code::Ok},
                          {200, code::Ok},
                          {201, code::Ok},
                          {202, code::Ok},
                          {204, code::Ok},
                          {203, code::Internal},
                          {205, code::Internal},
                          {300, code::Unknown},
                          {304, code::Unknown},
                          {303, code::Internal},
                          {400, code::InvalidArgument},
                          {401, code::Unauthenticated},
                          {407, code::Unauthenticated},
                          {403, code::PermissionDenied},
                          {404, code::NotFound},
                          {410, code::NotFound},
                          {405, code::FailedPrecondition},
                          {409, code::FailedPrecondition},
                          {408, code::DeadlineExceeded},
                          {504, code::DeadlineExceeded},
                          {429, code::ResourceExhausted},
                          {500, code::Internal},
                          {501, code::Unimplemented},
                          {502, code::Unavailable},
                          {503, code::Unavailable}};
    for (const Case& c : cases)
        EXPECT_EQ(connect::httpStatusToGrpcStatus(c.http, "m").code, c.grpc) << c.http;
}

TEST(ConnectStatus, MessagesCarryTheHandlersStatusAndCode)
{
    const connect::ConnectStatus deleted = connect::replyStatus(204);
    EXPECT_TRUE(deleted.ok());
    // The text speaks of a failure even for a success, so callers must judge by ok() and not by
    // the message.
    EXPECT_EQ(deleted.message, "Sub service failure with code: 204");
    const connect::ConnectStatus refused = connect::makeSubServiceFailureStatus(404, 13);
    EXPECT_EQ(refused.code, code::NotFound);
    // Only the HTTP status chooses the gRPC code; the handler's own 13 merely appears in the text.
    EXPECT_EQ(refused.message, "Sub service failure with status: 404 and code: 13");
    EXPECT_EQ(connect::makeInternalErrorStatus("x").message, "Internal error: x");
}

TEST(ConnectPaging, PageSizesAreClampedToTheLargestBatch)
{
    // Zero stands for an unspecified size and becomes 100, but the largest batch still caps it:
    // with a limit of 50 the result below is 50.
    EXPECT_EQ(connect::clampPageSize(0, 1000), 100u);
    EXPECT_EQ(connect::clampPageSize(5, 1000), 5u);
    EXPECT_EQ(connect::clampPageSize(1000, 1000), 1000u);
    // This size does not fit a signed 32-bit integer. Read as one it would be negative and slip
    // under the limit.
    EXPECT_EQ(connect::clampPageSize(4000000000u, 1000), 1000u);
    EXPECT_EQ(connect::clampPageSize(0, 50), 50u);
}

// The token carries the page size next to the position, so a client that changes the size midway
// is refused instead of being given a shifted page.
TEST(ConnectPaging, ATokenIsReadBackOnlyWithThePageSizeItWasMadeFor)
{
    const std::string token = connect::makePageToken(100, 42);
    EXPECT_EQ(token.find('='), std::string::npos);
    EXPECT_EQ(connect::checkPageToken(token, 100), 42);
    EXPECT_EQ(connect::checkPageToken(connect::makePageToken(7, -3), 7), -3);

    EXPECT_FALSE(connect::checkPageToken(token, 50));
    // Tokens are made without base64 padding, and a padded copy is not accepted as the same token.
    EXPECT_FALSE(connect::checkPageToken(token + "=", 100));
    EXPECT_FALSE(connect::checkPageToken("not base64!", 100));
    // "x;100" and "12x;100": the first field is no number.
    EXPECT_FALSE(connect::checkPageToken("eDsxMDA", 100));
    // The size field matches here, so only the first field can be the cause. A parser that stopped
    // at the first non-digit would wrongly return 12.
    EXPECT_FALSE(connect::checkPageToken("MTJ4OzEwMA", 100));
    EXPECT_FALSE(connect::checkPageToken("", 100));
}

}  // namespace
