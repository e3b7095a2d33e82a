/*
 * Converts single values between the server's own forms and the incident service's schema: text,
 * digests, addresses, authors, codes, orderings and filters. Most functions are independent and
 * keep no state; the request builders stack up, with filters made one by one and then copied into
 * a list request together with the page and order. Codes and bytes that do not fit their target
 * become "unspecified", "unknown" or an empty optional instead of an error, whereas author ids go
 * through a UUID parser that may throw. Text bound for filters, page tokens and process names
 * passes through toValidUtf8, and loggableText is the way to print a message without its secrets.
 */
#include "cloud/incidents/IncidentWireMapping.h"

#include <arpa/inet.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>
#include <grpcpp/support/error_details.h>
#include <grpcpp/support/status.h>

#include <memory>

#include "common/utils/TextConversion.h"
#include "common/utils/Ticks.h"
#include "common/utils/UuidText.h"
#include "google/rpc/status.pb.h"

namespace kelvo_incidents
{

namespace
{

using IntegrityLevel = wire::ProcessData::Details::IntegrityLevel;

// The length must match exactly; nothing is padded or cut. A 20-byte string asked for as 32 bytes
// gives no value, so a short digest can't pass for a real one.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> fixedBytes(const std::string& bytes)
{
    if (bytes.size() != N)
        return std::nullopt;
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = static_cast<std::uint8_t>(bytes[i]);
    return out;
}

template <std::size_t N>
std::string rawBytes(const std::array<std::uint8_t, N>& bytes)
{
    // The length is passed explicitly because digests may contain zero bytes, which would end a C
    // string early.
    return std::string(reinterpret_cast<const char*>(bytes.data()), N);
}

// Fields that carry a secret, by full name; their value never reaches a log.
bool isSecretField(const google::protobuf::FieldDescriptor& field)
{
    return field.full_name() == "Taliso.Common.Microservices.IncidentManagement.UserAction.new_password";
}

// Overwrites the secrets in place at every depth, so the caller must pass a copy, as loggableText
// does.
void redactSecrets(google::protobuf::Message& message)
{
    const google::protobuf::Reflection& reflection = *message.GetReflection();
    std::vector<const google::protobuf::FieldDescriptor*> fields;
    // ListFields reports only fields that are set. An unset password therefore stays unset instead
    // of showing as redacted, and MutableMessage below doesn't create empty submessages.
    reflection.ListFields(message, &fields);
    for (const google::protobuf::FieldDescriptor* field : fields)
    {
        if (isSecretField(*field))
        {
            // SetString works on a singular string field only; a secret of another type added to
            // isSecretField would need its own handling here.
            reflection.SetString(&message, field, "<redacted>");
            continue;
        }
        if (field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE)
            continue;
        // Reflection reaches repeated messages by index; calling MutableMessage on a repeated
        // field is a usage error.
        if (field->is_repeated())
        {
            for (int i = 0; i < reflection.FieldSize(message, field); ++i)
                redactSecrets(*reflection.MutableRepeatedMessage(&message, field, i));
        }
        else
        {
            redactSecrets(*reflection.MutableMessage(&message, field));
        }
    }
}

}  // namespace

// Protobuf string fields must hold valid UTF-8. Valid text is returned byte for byte; anything
// else goes through wide text, where the undecodable parts are replaced, so the result can differ
// from the input.
std::string toValidUtf8(std::string_view text)
{
    if (utils::isValidUtf8(text))
        return std::string(text);
    return utils::toUtf8(utils::toWideReplacing(text));
}

// Matches exact values, not ranges: 0x2000 is medium, but 0x2001 is unknown. Zero is a real level,
// untrusted, so a missing level must not be passed as zero.
IntegrityLevel toIntegrityLevel(std::int64_t level)
{
    switch (level)
    {
    case 0x0000:
        return wire::ProcessData::Details::INTEGRITY_LEVEL_UNTRUSTED;
    case 0x1000:
        return wire::ProcessData::Details::INTEGRITY_LEVEL_LOW;
    case 0x2000:
        return wire::ProcessData::Details::INTEGRITY_LEVEL_MEDIUM;
    case 0x3000:
        return wire::ProcessData::Details::INTEGRITY_LEVEL_HIGH;
    case 0x4000:
        return wire::ProcessData::Details::INTEGRITY_LEVEL_SYSTEM;
    case 0x5000:
        return wire::ProcessData::Details::INTEGRITY_LEVEL_PROTECTED_PROCESS;
    default:
        return wire::ProcessData::Details::INTEGRITY_LEVEL_UNKNOWN;
    }
}

detections::MalwareIndicator::ScannerAction toScannerAction(std::int64_t code)
{
    if (code < 0 || code > 7)
        return detections::MalwareIndicator::SCANNER_ACTION_UNSPECIFIED;
    // The schema's numbers lie one above the server's codes: code 0 becomes 1 and code 7 becomes
    // 8. The cast holds only while both lists keep the same order, and the range check above must
    // grow with them.
    return static_cast<detections::MalwareIndicator::ScannerAction>(code + 1);
}

wire::IncidentSeverity toWireSeverity(int severity)
{
    // The server's severities are the positions 0 to 2 of this list.
    static constexpr std::array kSeverities{wire::INCIDENT_SEVERITY_LOW, wire::INCIDENT_SEVERITY_MEDIUM,
                                            wire::INCIDENT_SEVERITY_HIGH};
    // Checked before the cast below, which would turn a negative number into a huge index.
    // Severity 2 gives high; -1 and 3 give unspecified.
    if (severity < 0 || severity >= static_cast<int>(kSeverities.size()))
        return wire::INCIDENT_SEVERITY_UNSPECIFIED;
    return kSeverities[static_cast<std::size_t>(severity)];
}

std::optional<WireAddress> toWireAddress(std::string_view text)
{
    // inet_pton stops at a zero byte, which would make the text before it pass for the whole.
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    // The endpoint forms the agents report: a port after the last colon ("192.0.2.10:443", "[2001:db8::5]:80")
    // is split off and not read; a bare IPv6 address keeps its colons, and "[::1]" has them only inside.
    std::string host(text);
    const std::size_t firstColon = host.find(':');
    const std::size_t lastColon = host.rfind(':');
    const std::size_t lastBracket = host.rfind(']');
    const bool noColon = firstColon == std::string::npos;
    const bool bareIpV6 = firstColon != lastColon && lastBracket == std::string::npos;
    const bool bracketedWithoutPort = lastBracket != std::string::npos && lastColon < lastBracket;
    if (!noColon && !bareIpV6 && !bracketedWithoutPort)
        host.resize(lastColon);
    // Runs after the port is gone, since only then is the bracket the last character. inet_pton
    // does not accept brackets.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // Numeric forms only: a name in a detection is never handed to the resolver.
    unsigned char bytes[16];
    // The result is the address in network byte order, 4 bytes for IPv4 and 16 for IPv6, with the
    // type telling which. A host name fails both attempts and gives no address.
    if (inet_pton(AF_INET, host.c_str(), bytes) == 1)
        return WireAddress{std::string(reinterpret_cast<const char*>(bytes), 4), detections::IP_TYPE_V4};
    if (inet_pton(AF_INET6, host.c_str(), bytes) == 1)
        return WireAddress{std::string(reinterpret_cast<const char*>(bytes), 16), detections::IP_TYPE_V6};
    return std::nullopt;
}

// Gives no value unless the field holds exactly 16 bytes; a UUID written as text is refused.
std::optional<std::array<std::uint8_t, 16>> processUuidBytes(const detections::ProcessIdentifier& identifier)
{
    return fixedBytes<16>(identifier.process_uuid());
}

ModuleDigests readHash(const detections::Hash& hash)
{
    // The digests are judged separately: a SHA-1 of the wrong length is dropped while a good
    // SHA-256 beside it is kept.
    return {fixedBytes<20>(hash.sha1()), fixedBytes<32>(hash.sha256())};
}

void writeHash(const ModuleDigests& digests, detections::Hash& hash)
{
    // Clearing first keeps a reused message from pairing an old digest with a new one. An absent
    // digest then leaves its field empty.
    hash.Clear();
    if (digests.sha1)
        hash.set_sha1(rawBytes(*digests.sha1));
    if (digests.sha256)
        hash.set_sha256(rawBytes(*digests.sha256));
}

// For the machine learning and ZOZ kinds the configured account is returned and the id in the
// message is ignored; other kinds go by the id.
boost::uuids::uuid authorUser(const wire::Author& author, const ServiceAuthors& authors)
{
    // The kind comes from the peer: a number the schema does not declare names its user by id like a user.
    switch (author.type())
    {
    case wire::AUTHOR_TYPE_MACHINE_LEARNING:
        return authors.machineLearning;
    case wire::AUTHOR_TYPE_ZOZ:
        return authors.managedDetection;
    case wire::AUTHOR_TYPE_RULE_BASED:
        // A rule made the incident: there is no user behind it, which the nil UUID stands for, as it does when
        // this server names a rule-based author.
        if (author.id().empty())
            return {};
        return utils::parseUuid(author.id());
    default:
        return utils::parseUuid(author.id());
    }
}

boost::uuids::uuid commentAuthor(const wire::IncidentComment& comment, const ServiceAuthors& authors)
{
    // The author message takes precedence over author_id. Its result is returned as it is, so a
    // rule-based author without an id stays nil here; the fallback to the managed detection
    // account applies to author_id alone.
    if (comment.has_author())
        return authorUser(comment.author(), authors);
    const boost::uuids::uuid user = utils::parseUuid(comment.author_id());
    return user.is_nil() ? authors.managedDetection : user;
}

bool refusedAsClosedIncident(const grpc::Status& status)
{
    // The status code alone is not enough, as a precondition can fail for other reasons; the
    // attached details have to name the closed incident.
    if (status.error_code() != grpc::StatusCode::FAILED_PRECONDITION)
        return false;
    google::rpc::Status details;
    // Details that can't be extracted count as "not a closed incident", so the caller sees an
    // ordinary failure.
    if (!grpc::ExtractErrorDetails(status, &details).ok())
        return false;
    for (const google::protobuf::Any& detail : details.details())
    {
        wire::PatchIncidentError error;
        // The first PatchIncidentError that unpacks decides the answer, even when its code is a
        // different one; details of other types are skipped.
        if (detail.Is<wire::PatchIncidentError>() && detail.UnpackTo(&error))
            return error.code() == wire::PatchIncidentError::CODE_CLOSED_INCIDENT;
    }
    return false;
}

std::map<std::string, int> toTagCounts(const google::protobuf::RepeatedPtrField<wire::TagInfo>& tags)
{
    std::map<std::string, int> counts;
    // A name that occurs twice keeps its last count, not the sum: a=2, b=1, a=5 gives a=5, b=1.
    for (const wire::TagInfo& tag : tags)
        counts[tag.name()] = static_cast<int>(tag.incident_count());
    return counts;
}

std::string loggableText(const google::protobuf::Message& message)
{
    // New() makes an empty message of the same concrete type, which CopyFrom needs. Redacting the
    // copy leaves the original intact, so the message can still be sent with its real values.
    std::unique_ptr<google::protobuf::Message> copy(message.New());
    copy->CopyFrom(message);
    redactSecrets(*copy);
    return copy->ShortDebugString();
}

// The tree is a flat list of nodes linked by UUID: a node without a parent is a root, and parents
// need not be added before their children. The UUIDs are text here, unlike the raw bytes of a
// process identifier.
void addProcessTreeNode(wire::ProcessTree& tree, const boost::uuids::uuid& process,
                        const std::optional<boost::uuids::uuid>& parent, std::string_view name, std::int32_t pid,
                        std::int64_t timeStartedTicks)
{
    wire::ProcessTree::Node& node = *tree.add_nodes();
    node.set_process_uuid(utils::toUuidString(process));
    if (parent)
        node.set_parent_process_uuid(utils::toUuidString(*parent));
    node.set_name(toValidUtf8(name));
    node.set_pid(pid);
    // Only whole seconds are sent: 25,000,000 ticks of 100 ns become 2 seconds.
    node.mutable_time_started()->set_seconds(timeStartedTicks / utils::kTicksPerSecond);
}

wire::ListIncidentsRequest::Ordering incidentListOrdering(IncidentListColumn column, bool ascending)
{
    wire::ListIncidentsRequest::Ordering ordering;
    wire::IncidentFields by = wire::INCIDENT_FIELD_NAME;
    switch (column)
    {
    case IncidentListColumn::TimeCreated:
        by = wire::INCIDENT_FIELD_TIME_CREATED;
        break;
    case IncidentListColumn::Name:
        by = wire::INCIDENT_FIELD_NAME;
        break;
    case IncidentListColumn::Severity:
        by = wire::INCIDENT_FIELD_SEVERITY;
        break;
    case IncidentListColumn::Status:
        by = wire::INCIDENT_FIELD_STATUS;
        break;
    // Sorts by a different field than the one addLastUpdatedFilter filters on.
    case IncidentListColumn::LastUpdated:
        by = wire::INCIDENT_FIELD_LATEST_CREATED_OR_UPDATED;
        break;
    case IncidentListColumn::Detections:
        by = wire::INCIDENT_FIELD_INDICATORS_COUNT;
        break;
    case IncidentListColumn::Computers:
        by = wire::INCIDENT_FIELD_DEVICES_COUNT;
        break;
    // An unknown column leaves both the field and the direction unset, so the requested direction
    // is dropped too.
    default:
        return ordering;
    }
    ordering.set_by(by);
    ordering.set_asc(ascending);
    return ordering;
}

// The page size wins over top, and a value of zero or less counts as missing: (50, 25) gives 50,
// (0, 25) gives 25, and (-1, none) gives 100.
std::int32_t incidentListPageSize(std::optional<std::int32_t> pageSize, std::optional<std::int32_t> top)
{
    if (pageSize && *pageSize > 0)
        return *pageSize;
    if (top && *top > 0)
        return *top;
    return 100;
}

wire::IncidentFilter textFilter(wire::IncidentFields field, wire::IncidentFilter::FilterOperator op,
                                const std::vector<std::string>& values)
{
    wire::IncidentFilter filter;
    filter.set_field(field);
    filter.set_operator_(op);
    // All values go into the same filter, and the operator decides how they combine. Each is made
    // valid UTF-8 on the way in.
    for (const std::string& value : values)
        filter.add_value()->set_string_value(toValidUtf8(value));
    return filter;
}

wire::IncidentFilter numberFilter(wire::IncidentFields field, wire::IncidentFilter::FilterOperator op,
                                  const std::vector<std::int32_t>& values)
{
    wire::IncidentFilter filter;
    filter.set_field(field);
    filter.set_operator_(op);
    for (const std::int32_t value : values)
        filter.add_value()->set_int_value(value);
    return filter;
}

wire::IncidentFilter flagFilter(wire::IncidentFields field, bool value)
{
    wire::IncidentFilter filter;
    filter.set_field(field);
    filter.set_operator_(wire::IncidentFilter::OP_EQ);
    filter.add_value()->set_bool_value(value);
    return filter;
}

wire::IncidentFilter timeFilter(wire::IncidentFields field, wire::IncidentFilter::FilterOperator op, std::int64_t ticks)
{
    wire::IncidentFilter filter;
    filter.set_field(field);
    filter.set_operator_(op);
    // The division drops the fraction: 15,999,999 ticks are sent as 1 second, so times within the
    // same second give the same filter.
    filter.add_value()->mutable_time_value()->set_seconds(ticks / utils::kTicksPerSecond);
    return filter;
}

wire::ListIncidentsRequest listIncidentsRequest(const std::vector<wire::IncidentFilter>& filters, std::int32_t pageSize,
                                                std::string_view pageToken,
                                                const wire::ListIncidentsRequest::Ordering& order)
{
    wire::ListIncidentsRequest request;
    // The filters are copied, so the caller's list can serve again for the next page with another
    // token.
    for (const wire::IncidentFilter& filter : filters)
        *request.add_filters() = filter;
    // Taken as given, with no check here; incidentListPageSize returns a positive size.
    request.set_page_size(pageSize);
    request.set_page_token(toValidUtf8(pageToken));
    *request.mutable_order() = order;
    return request;
}

}  // namespace kelvo_incidents
