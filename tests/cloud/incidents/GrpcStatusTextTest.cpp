// The text form of a call's final status in the gRPC clients' log lines.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <grpcpp/support/status.h>

#include <string>

#include "cloud/incidents/GrpcStatusText.h"
#include <google/protobuf/duration.pb.h>
#include <google/protobuf/timestamp.pb.h>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "google/rpc/status.pb.h"

namespace
{

// More than one entry also brings a Timestamp at the end, so that a list of mixed types is
// covered: 0 gives no entry, 1 gives one Duration, and 2 gives two Durations and a Timestamp,
// three in all.
std::string serialisedDetails(int entries)
{
    google::rpc::Status details;
    // The code keeps the serialised text from being empty when there are no entries, so that case
    // tests details that parse but hold nothing, not details that are absent.
    details.set_code(grpc::StatusCode::FAILED_PRECONDITION);
    for (int i = 0; i < entries; ++i)
        details.add_details()->PackFrom(google::protobuf::Duration());
    if (entries > 1)
        details.add_details()->PackFrom(google::protobuf::Timestamp());
    return details.SerializeAsString();
}

// Besides the seventeen codes of gRPC, the table has its placeholder -1 and numbers outside the
// enumeration. 17, -2 and 1000 read as UNKNOWN, the same text as the real code 2, so the name
// alone does not tell them apart.
TEST(GrpcStatusText, CodeNames)
{
    const struct
    {
        int code;
        const char* expected;
    } cases[] = {
        {-1, "DO_NOT_USE"},
        {0, "OK"},
        {1, "CANCELLED"},
        {2, "UNKNOWN"},
        {3, "INVALID_ARGUMENT"},
        {4, "DEADLINE_EXCEEDED"},
        {5, "NOT_FOUND"},
        {6, "ALREADY_EXISTS"},
        {7, "PERMISSION_DENIED"},
        {8, "RESOURCE_EXHAUSTED"},
        {9, "FAILED_PRECONDITION"},
        {10, "ABORTED"},
        {11, "OUT_OF_RANGE"},
        {12, "UNIMPLEMENTED"},
        {13, "INTERNAL"},
        {14, "UNAVAILABLE"},
        {15, "DATA_LOSS"},
        {16, "UNAUTHENTICATED"},
        {17, "UNKNOWN"},
        {-2, "UNKNOWN"},
        {1000, "UNKNOWN"},
    };
    for (const auto& c : cases)
    {
        const auto code = static_cast<grpc::StatusCode>(c.code);
        EXPECT_EQ(kelvo::statusCodeName(code), c.expected) << c.code;
        // The formatter for a bare code must give the same name as the function, since log lines
        // may use either.
        EXPECT_EQ(fmt::format("{}", code), c.expected) << c.code;
    }
}

// Without letters the text is the message followed by the code in brackets; d adds the details and
// j switches to JSON, in either order. An OK status prints no message even when it was built with
// one, and details that cannot be parsed are replaced by a fixed text instead of failing the log
// line.
TEST(GrpcStatusText, PlainAndJsonForms)
{
    // The letter z is not a hexadecimal digit, so the second escape ends after 03 and the string
    // is four bytes long.
    const std::string bad = "\x0A\x03zz";  // field 1 claims 3 bytes and has 2
    const struct
    {
        grpc::Status status;
        const char* format;
        std::string expected;
    } cases[] = {
        {grpc::Status::OK, "{}", "(OK)"},
        {grpc::Status::OK, "{:d}", "(OK), details=[]"},
        {grpc::Status(grpc::StatusCode::OK, "ignored"), "{}", "(OK)"},
        {grpc::Status(grpc::StatusCode::UNAVAILABLE, ""), "{}", "(UNAVAILABLE)"},
        {grpc::Status(grpc::StatusCode::NOT_FOUND, "no such rule"), "{}", "no such rule(NOT_FOUND)"},
        {grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "refused", serialisedDetails(1)), "{:d}",
         "refused(FAILED_PRECONDITION), details=[type.googleapis.com/google.protobuf.Duration]"},
        {grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "refused", serialisedDetails(2)), "{:d}",
         "refused(FAILED_PRECONDITION), details=[type.googleapis.com/google.protobuf.Duration, "
         "type.googleapis.com/google.protobuf.Duration, type.googleapis.com/google.protobuf.Timestamp]"},
        {grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "refused", serialisedDetails(0)), "{:d}",
         "refused(FAILED_PRECONDITION), details=[]"},
        {grpc::Status(grpc::StatusCode::INTERNAL, "broken", bad), "{:d}",
         "broken(INTERNAL), details=[failed to deserialize error_details]"},
        {grpc::Status(grpc::StatusCode::INTERNAL, "broken", bad), "{}", "broken(INTERNAL)"},
        {grpc::Status(grpc::StatusCode::NOT_FOUND, "gone"), "{:j}", R"({"code": "NOT_FOUND", "message": "gone"})"},
        {grpc::Status::OK, "{:j}", R"({"code": "OK", "message": ""})"},
        {grpc::Status(grpc::StatusCode::INTERNAL, "broken", bad), "{:jd}",
         R"({"code": "INTERNAL", "message": "broken", "details": "failed to deserialize error_details"})"},
        {grpc::Status(grpc::StatusCode::ABORTED, "x", serialisedDetails(1)), "{:dj}",
         R"({"code": "ABORTED", "message": "x", "details": "type.googleapis.com/google.protobuf.Duration"})"},
        // A peer's quotes, backslashes and line breaks stay inside the JSON string.
        {grpc::Status(grpc::StatusCode::INTERNAL, "say \"hi\"\\\n\"code\": \"OK\""), "{:j}",
         R"({"code": "INTERNAL", "message": "say \"hi\"\\\n\"code\": \"OK\""})"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        // The format comes from the table, so fmt::runtime is needed to put off its check from
        // compile time to run time.
        EXPECT_EQ(fmt::format(fmt::runtime(c.format), c.status), c.expected);
    }
}

TEST(GrpcStatusText, JsonFormParsesWhateverThePeerSent)
{
    // Control characters and invalid UTF-8 from the peer: the text must still be one valid JSON object whose
    // message is the peer's text (with U+FFFD for the broken byte).
    const grpc::Status status(grpc::StatusCode::UNAVAILABLE, std::string("a\tb\x01\"c\xFF", 7));
    // The message is seven bytes long: a, tab, b, 01, a quote, c and FF. The explicit length in
    // the status must follow a change to the text. FF can occur nowhere in valid UTF-8.
    const std::string text = fmt::format("{:jd}", status);
    const utils::JsonValuePtr parsed = utils::JsonValue::parseTextDefault(text);
    // This has to be ASSERT, because the next line dereferences the parsed value.
    ASSERT_TRUE(parsed);
    const utils::JsonObject& object = parsed->asObject();
    // Exactly three members shows that the quote inside the message did not end its string and
    // start another member.
    ASSERT_EQ(object.members().size(), 3u);
    EXPECT_EQ(object.find("code")->asString(), "UNAVAILABLE");
    EXPECT_EQ(object.find("message")->asString(), "a\tb\x01\"c\xEF\xBF\xBD");
    // With no details the JSON form still has the member, as an empty string, where the plain form
    // prints an empty pair of brackets.
    EXPECT_EQ(object.find("details")->asString(), "");
}

// Letters are case-sensitive, and a valid letter before a wrong one does not save the format:
// "{:jx}" is refused as "{:x}" is.
TEST(GrpcStatusText, OtherFormatLettersAreRefused)
{
    for (const char* format : {"{:x}", "{:jx}", "{:dd2}", "{:J}"})
    {
        SCOPED_TRACE(format);
        // A try block is used instead of EXPECT_THROW because the text of the error is checked
        // too. FAIL leaves the test at the first format that is accepted.
        try
        {
            (void)fmt::format(fmt::runtime(format), grpc::Status::OK);
            FAIL() << "formatted";
        }
        catch (const fmt::format_error& error)
        {
            EXPECT_STREQ(error.what(), "grpc::Status invalid format");
        }
    }
}

}  // namespace
