// The detections as the connect API shows them: JSON details as protobuf values, the category, severity and
// response tables, and the stored times read as UTC whatever the server's time zone.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "cloud/connect/DetectionConversions.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/utils/UuidText.h"
#include "db/access/CloudConnectDetection.h"
#include "tests/cloud/connect/ScopedTimeZone.h"

namespace
{

namespace connect = vq::server::connect_integration;
namespace v2 = korvan::quillet::incident_management::v2;

// An array holding an array ... `levels` deep, with the number 1 innermost: the number sits at depth `levels`.
utils::JsonValuePtr nested(int levels)
{
    // Builds from the inside out: each round wraps the value so far in a new one-element array.
    utils::JsonValuePtr value = utils::JsonValue::makeInt(1);
    for (int level = 0; level < levels; ++level)
    {
        auto array = std::make_shared<utils::JsonArray>();
        array->elements().push_back(value);
        value = array;
    }
    return value;
}

// Takes ordinary calendar numbers and applies the offsets of std::tm, so 2024 is stored as 124 and
// January as 0. The weekday and day of the year stay 0.
std::tm brokenDown(int year, int month, int day, int hour, int minute, int second)
{
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    // Negative means that it is unknown whether daylight saving applies, so the time carries no
    // hint of its own about a zone.
    time.tm_isdst = -1;
    return time;
}

TEST(JsonToProtoValue, NestingUpToTwentyLevelsConvertsAndOneMoreFailsTheWholeValue)
{
    google::protobuf::Value deepest = connect::jsonToProtoValue(*nested(20));
    for (int level = 0; level < 20; ++level)
    {
        ASSERT_EQ(deepest.list_value().values_size(), 1) << level;
        // The explicit copy is needed because values(0) lives inside deepest. Assigning it
        // directly would clear the target, and with it the source, before copying.
        deepest = google::protobuf::Value(deepest.list_value().values(0));
    }
    EXPECT_EQ(deepest.number_value(), 1.0);

    EXPECT_THROW(connect::jsonToProtoValue(*nested(21)), std::runtime_error);
    // The same limit for objects, whatever kind the too-deep value is.
    auto object = std::make_shared<utils::JsonObject>();
    // The object is itself a level, so the number that was at depth 20 now sits at depth 21 and
    // the conversion must throw.
    object->members()["inner"] = nested(20);
    EXPECT_THROW(connect::jsonToProtoValue(*object), std::runtime_error);
}

TEST(JsonToProtoValue, IntegersKeepTheirSixtyFourBits)
{
    struct Case
    {
        utils::JsonValuePtr value;
        double expected;
    };
    // Several values lie just beyond 32 bits, where a narrowed conversion would show: 4294967296
    // would become 0 and -4294967297 would become -1. A protobuf number is a double, which holds
    // integers exactly up to 2^53, so all of these can be compared for equality.
    const Case cases[] = {
        {utils::JsonValue::makeInt(-1), -1.0},
        {utils::JsonValue::makeInt(-4294967297LL), -4294967297.0},
        {utils::JsonValue::makeInt(4294967296LL), 4294967296.0},
        {utils::JsonValue::makeInt(1LL << 52), 4503599627370496.0},
        {utils::JsonValue::makeUInt(4294967297ULL), 4294967297.0},
        {utils::JsonValue::makeDouble(2.5), 2.5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(connect::jsonToProtoValue(*c.value).number_value(), c.expected) << c.expected;
}

TEST(JsonToProtoValue, ObjectsArraysAndScalarsKeepTheirShape)
{
    const utils::JsonValuePtr document =
        utils::JsonValue::parseTextDefault(R"({"name": "cmd.exe", "args": [1, true, null], "nested": {"x": false}})");
    const google::protobuf::Value value = connect::jsonToProtoValue(*document);
    const auto& fields = value.struct_value().fields();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields.at("name").string_value(), "cmd.exe");
    const auto& args = fields.at("args").list_value();
    ASSERT_EQ(args.values_size(), 3);
    EXPECT_EQ(args.values(0).number_value(), 1.0);
    EXPECT_TRUE(args.values(1).bool_value());
    // A JSON null must arrive as an explicit null and not as a value with no kind set.
    EXPECT_EQ(args.values(2).kind_case(), google::protobuf::Value::kNullValue);
    EXPECT_FALSE(fields.at("nested").struct_value().fields().at("x").bool_value());
    // The kind is checked as well, since bool_value() also returns false for a value that holds no
    // bool at all.
    EXPECT_EQ(fields.at("nested").struct_value().fields().at("x").kind_case(), google::protobuf::Value::kBoolValue);
}

TEST(DetectionTables, CategoriesAndResponses)
{
    EXPECT_EQ(connect::detectionCategoryOfType(1), v2::DETECTION_CATEGORY_EDR_RULE);
    EXPECT_EQ(connect::detectionCategoryOfType(7), v2::DETECTION_CATEGORY_FIREWALL_RULE);
    EXPECT_EQ(connect::detectionCategoryOfType(3), v2::DETECTION_CATEGORY_ANTIVIRUS);
    for (const int hips : {4, 6, 8})
        EXPECT_EQ(connect::detectionCategoryOfType(hips), v2::DETECTION_CATEGORY_HIPS) << hips;
    // A type without an entry in the table yields UNSPECIFIED and does not throw.
    EXPECT_EQ(connect::detectionCategoryOfType(9), v2::DETECTION_CATEGORY_UNSPECIFIED);

    google::protobuf::RepeatedPtrField<v2::DetectionResponse> responses;
    // The actions are a bit mask: 0x4001 has bits 0 and 14 set and gives two responses, the lower
    // bit first.
    connect::addDetectionResponses(0x4001, &responses);
    ASSERT_EQ(responses.size(), 2);
    EXPECT_EQ(responses[0].display_name(), "TriggerDetection");
    EXPECT_FALSE(responses[0].device_restart_required());
    EXPECT_EQ(responses[1].display_name(), "Reboot");
    EXPECT_EQ(responses[1].description(), "Reboot");
    EXPECT_EQ(responses[1].protection_name(), "Korvan Sentivar");
    EXPECT_TRUE(responses[1].device_restart_required());
    responses.Clear();
    // Bits 30 and 31 have no response and are skipped silently. The cast is needed because
    // 0x80000000 does not fit a signed 32-bit integer.
    connect::addDetectionResponses(0x40000000 | static_cast<std::int32_t>(0x80000000U), &responses);
    EXPECT_TRUE(responses.empty());
}

TEST(DetectionFromRecord, TheStoredTriggerTimeIsReadAsUtcInAnyTimeZone)
{
    da::ConnectDetectionV2 record;
    record.triggerTime = brokenDown(2024, 1, 2, 3, 4, 5);
    // The zones lie on both sides of UTC and include offsets that are not whole hours, so an error
    // of any such kind changes the result. In Asia/Kolkata a local reading would come out 19800
    // seconds too early.
    for (const char* zone : {"UTC", "Asia/Kolkata", "America/New_York", "Australia/Lord_Howe"})
    {
        const connecttest::ScopedTimeZone inZone(zone);
        const v2::Detection detection = connect::detectionFromRecord(record);
        ASSERT_TRUE(detection.has_occur_time()) << zone;
        // This is 2024-01-02 03:04:05 UTC in seconds since the epoch.
        EXPECT_EQ(detection.occur_time().seconds(), 1704164645) << zone;
        EXPECT_EQ(detection.occur_time().nanos(), 0) << zone;
    }
    // A summer date, where a local reading would also shift by the daylight saving hour.
    const connecttest::ScopedTimeZone inZone("Europe/Berlin");
    record.triggerTime = brokenDown(2024, 7, 1, 12, 0, 0);
    // Noon UTC. Berlin is two hours ahead in summer, so a local reading would give 1719828000.
    EXPECT_EQ(connect::detectionFromRecord(record).occur_time().seconds(), 1719835200);
}

TEST(DetectionFromRecord, FillsTheFieldsAndLeavesZeroHashesAndDevicesOut)
{
    da::ConnectDetectionV2 record;
    record.uuid = utils::parseUuid(std::string_view("0f0e0d0c-0b0a-0908-0706-050403020100"));
    record.severityScore = 60;
    record.category = 1;
    record.executedActions = 1;
    record.displayName = "cmd start";
    record.processId = 1;
    record.processCommandLine = "cmd.exe /c dir";
    record.deviceName = "pc-1";
    record.triggeringEventType = 2;
    record.triggeringEventData = R"({"pid": 4294967297})";
    // The digest is present but all zero, which must be treated like no hash: the text below stays
    // empty.
    record.hashes.sha1 = utils::UniqueModuleIdentifier::Sha1Digest{};
    v2::Detection detection = connect::detectionFromRecord(record);
    EXPECT_EQ(detection.uuid(), "0f0e0d0c-0b0a-0908-0706-050403020100");
    // The level is a step derived from the score and not a copy of it: 60 falls on level 50.
    EXPECT_EQ(detection.severity_level(), 50);
    EXPECT_EQ(detection.severity_score(), 60u);
    EXPECT_EQ(detection.category(), v2::DETECTION_CATEGORY_EDR_RULE);
    EXPECT_EQ(detection.responses_size(), 1);
    EXPECT_EQ(detection.object_hash_sha1(), "");
    // The process is identified by a UUID text that the conversion builds itself, as the record
    // sets only a numeric process id.
    EXPECT_EQ(detection.process().uuid(), "01000000-0000-4000-8000-040000000000");
    EXPECT_EQ(detection.process().command_line(), "cmd.exe /c dir");
    // A device name alone is enough for the detection to have a device; its UUID then stays empty.
    EXPECT_TRUE(detection.has_device());
    EXPECT_EQ(detection.device().display_name(), "pc-1");
    EXPECT_EQ(detection.device().uuid(), "");
    // The pid is 2^32 + 1. Cut to 32 bits anywhere between the JSON text and the protobuf value,
    // it would arrive as 1.
    EXPECT_EQ(detection.triggering_event().data().fields().at("pid").number_value(), 4294967297.0);

    utils::UniqueModuleIdentifier::Sha1Digest sha1{};
    sha1[0] = 0xAB;
    record.hashes.sha1 = sha1;
    record.deviceUuid = record.uuid;
    record.triggeringEventData = "[1, 2]";
    detection = connect::detectionFromRecord(record);
    // One byte that is not zero makes the hash count. It is written as 40 uppercase hex digits,
    // first byte first.
    EXPECT_EQ(detection.object_hash_sha1(), "AB00000000000000000000000000000000000000");
    EXPECT_EQ(detection.device().uuid(), "0f0e0d0c-0b0a-0908-0706-050403020100");
    // Details that are no JSON object still give the event its (empty) data.
    EXPECT_TRUE(detection.triggering_event().has_data());
    EXPECT_TRUE(detection.triggering_event().data().fields().empty());

    // Text that is not JSON at all makes the whole conversion throw, in contrast to the valid
    // array above, which merely leaves the data empty.
    record.triggeringEventData = "{not json";
    EXPECT_ANY_THROW(connect::detectionFromRecord(record));
}

}  // namespace
