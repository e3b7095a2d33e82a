/*
 * Builds the protobuf detection that the connect API hands out from a database record.
 * detectionFromRecord drives the work and calls the other functions for the parts that need
 * translating: category, action mask, trigger time and the event's JSON details. Values that carry
 * no information, such as an all-zero hash or device UUID or a time that cannot be converted,
 * leave their field unset. The functions keep no state between calls, but details nested too
 * deeply throw, and then no detection is returned.
 */
#include "cloud/connect/DetectionConversions.h"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cloud/connect/NumericIdUuid.h"
#include "cloud/connect/RuleConversions.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/utils/HexText.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "common/vocabulary/rules/RuleActionNames.h"
#include "db/access/CloudConnectDetection.h"
#include "events/model/PrefixedPath.h"

namespace vq::server::connect_integration
{

namespace
{

namespace v2 = korvan::quillet::incident_management::v2;

// Bits 30 and 31 of a mask are ignored. The bit number indexes the table of action names
// unchecked, so that table must hold at least this many names.
constexpr int kExaminedActionBits = 30;
constexpr int kRebootBit = 14;

bool isAllZero(const boost::uuids::uuid& uuid) noexcept
{
    return uuid.is_nil();
}

}  // namespace

google::protobuf::Value jsonToProtoValue(const utils::JsonValue& root)
{
    struct Work
    {
        const utils::JsonValue* source;
        google::protobuf::Value* target;
        int depth;
    };
    google::protobuf::Value result;
    // Each entry pairs a source value with the target slot already made for it, so a value popped
    // later still lands in its place.
    std::vector<Work> pending{{&root, &result, 0}};
    while (!pending.empty())
    {
        const Work work = pending.back();
        pending.pop_back();
        // The root has depth 0, so a value at depth 20 is still converted and one at depth 21
        // throws.
        if (work.depth > kMaximumJsonDepth)
            throw std::runtime_error(
                "Traversal depth exceeded the limit during conversion from Json Value to google::protobuf::Value");
        const utils::JsonValue& source = *work.source;
        switch (source.kind())
        {
        case utils::JsonValue::Array: {
            // Asking for the list selects the list kind even when the array is empty, so []
            // becomes an empty list and not an unset value.
            google::protobuf::ListValue* list = work.target->mutable_list_value();
            // The slots are added in source order, so the elements keep their order although the
            // stack handles the last one first. The stored pointers stay valid because a repeated
            // message field keeps its elements in place as it grows.
            for (const utils::JsonValuePtr& element : source.asArray().elements())
                pending.push_back({element.get(), list->add_values(), work.depth + 1});
            break;
        }
        case utils::JsonValue::Object: {
            auto* fields = work.target->mutable_struct_value()->mutable_fields();
            // Entries of a protobuf map also keep their address while others are inserted, so the
            // pointers on the stack stay good.
            for (const auto& [name, member] : source.asObject().members())
                pending.push_back({member.get(), &(*fields)[name], work.depth + 1});
            break;
        }
        case utils::JsonValue::Int:
            // Above 2^53 a double cannot hold every integer: 9007199254740993 arrives as
            // 9007199254740992.
            work.target->set_number_value(static_cast<double>(source.asInt()));
            break;
        case utils::JsonValue::UInt:
            work.target->set_number_value(static_cast<double>(source.asUInt64()));
            break;
        case utils::JsonValue::Double:
            work.target->set_number_value(source.doubleValue());
            break;
        case utils::JsonValue::String:
            work.target->set_string_value(source.text());
            break;
        case utils::JsonValue::True:
            work.target->set_bool_value(true);
            break;
        case utils::JsonValue::False:
            work.target->set_bool_value(false);
            break;
        case utils::JsonValue::Null:
            work.target->set_null_value(google::protobuf::NULL_VALUE);
            break;
        default:
            throw std::invalid_argument("Unsupported convertion from JsonValue to google::protobuf::Value");
        }
    }
    return result;
}

v2::DetectionCategory detectionCategoryOfType(std::int32_t type) noexcept
{
    switch (type)
    {
    case 1:
        return v2::DETECTION_CATEGORY_EDR_RULE;
    case 5:
    case 7:
        return v2::DETECTION_CATEGORY_FIREWALL_RULE;
    case 2:
    case 3:
        return v2::DETECTION_CATEGORY_ANTIVIRUS;
    case 4:
    case 6:
    case 8:
        return v2::DETECTION_CATEGORY_HIPS;
    default:
        return v2::DETECTION_CATEGORY_UNSPECIFIED;
    }
}

void addDetectionResponses(std::int32_t actions, google::protobuf::RepeatedPtrField<v2::DetectionResponse>* responses)
{
    // Taken as unsigned so that a mask with the top bit set is tested as plain bits. The mask
    // 16385 has bits 0 and 14 and gives two responses, of which the second requires a restart.
    const auto mask = static_cast<std::uint32_t>(actions);
    for (int bit = 0; bit < kExaminedActionBits; ++bit)
    {
        if ((mask & (1U << bit)) == 0)
            continue;
        const std::string name(rules::ruleActionNames()[static_cast<std::size_t>(bit)]);
        v2::DetectionResponse* response = responses->Add();
        response->set_protection_name("Korvan Sentivar");
        response->set_display_name(name);
        response->set_description(name);
        response->set_device_restart_required(bit == kRebootBit);
    }
}

std::optional<std::int64_t> utcSecondsOf(const std::tm& time) noexcept
{
    // timegm may normalise the structure it is given, so it works on a copy. It reads the fields
    // as UTC, whatever the local zone.
    std::tm copy = time;
    copy.tm_isdst = 0;
    const std::time_t seconds = timegm(&copy);
    // The result -1 means failure but is also the true value of 1969-12-31 23:59:59, which is let
    // through by its fields; tm_year counts from 1900 and tm_mon from 0.
    if (seconds == static_cast<std::time_t>(-1) && !(time.tm_year == 69 && time.tm_mon == 11 && time.tm_mday == 31 &&
                                                     time.tm_hour == 23 && time.tm_min == 59 && time.tm_sec == 59))
        return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

v2::Detection detectionFromRecord(const da::ConnectDetectionV2& record)
{
    v2::Detection detection;
    detection.set_resolved(record.resolved);
    detection.set_severity_score(static_cast<std::uint32_t>(record.severityScore));
    detection.set_severity_level(static_cast<korvan::quillet::well_known_types::v1::SeverityLevel>(
        severityLevelFromScore(record.severityScore)));
    addDetectionResponses(record.executedActions, detection.mutable_responses());
    detection.set_uuid(utils::toUuidString(record.uuid));
    detection.set_edr_rule_uuid(utils::toUuidString(record.ruleUuid));
    detection.set_category(detectionCategoryOfType(record.category));
    detection.set_display_name(record.displayName);
    detection.set_circumstances(record.circumstances);
    detection.set_object_name(record.objectName);
    detection.set_user_name(record.userName);
    // A missing hash and one of only zero bytes look the same to the caller: the field stays
    // empty.
    if (record.hashes.sha1)
    {
        const auto& digest = *record.hashes.sha1;
        bool allZero = true;
        for (const std::uint8_t byte : digest)
            allZero = allZero && byte == 0;
        if (!allZero)
            detection.set_object_hash_sha1(utils::toHexString(digest.data(), digest.size(), false));
    }
    // Without a usable time occur_time stays absent, so the caller does not see a false 1970 date.
    if (const std::optional<std::int64_t> seconds = utcSecondsOf(record.triggerTime))
    {
        detection.mutable_occur_time()->set_seconds(*seconds);
        detection.mutable_occur_time()->set_nanos(0);
    }
    v2::TriggeringEvent* event = detection.mutable_triggering_event();
    event->set_type(static_cast<v2::TriggeringEventType>(record.triggeringEventType));
    // Empty text leaves the data field absent. Text whose JSON is no object, such as an array,
    // gives a present but empty structure, since the field can hold only an object.
    if (!record.triggeringEventData.empty())
    {
        const utils::JsonValuePtr details = utils::JsonValue::parseTextDefault(record.triggeringEventData);
        google::protobuf::Value value = jsonToProtoValue(*details);
        // The kind is tested first because mutable_struct_value would turn a value of another kind
        // into an empty structure.
        if (value.has_struct_value())
            *event->mutable_data() = std::move(*value.mutable_struct_value());
        else
            event->mutable_data();
    }
    v2::Process* process = detection.mutable_process();
    process->set_command_line(record.processCommandLine);
    process->set_path(
        utils::toUtf8(events::PrefixedPath(record.processPathKind, utils::toWide(record.processPath)).toString(false)));
    process->set_uuid(utils::toUuidString(idToUuid(record.processId, NumericIdKind::Process)));
    v2::Device* device = detection.mutable_device();
    device->set_display_name(record.deviceName);
    // A nil device UUID is left out, unlike the detection and rule UUIDs above, which are written
    // whatever they hold.
    if (!isAllZero(record.deviceUuid))
        device->set_uuid(utils::toUuidString(record.deviceUuid));
    return detection;
}

}  // namespace vq::server::connect_integration
