#pragma once

// The small translations between the server's own values and the fields of the cloud incident service's
// messages. Only the incident client's sources include this header: it pulls in the generated schema headers.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "Microservices/IncidentManagement/incidents_api.pb.h"

namespace grpc
{
class Status;
}

namespace kelvo_incidents
{

namespace wire = Taliso::Common::Microservices::IncidentManagement;
namespace detections = Taliso::Common::Microservices::DetectionsAndResponse;

// The text that the incident client raises when a reply names a process by other than 16 bytes.
inline constexpr const char* kInvalidProcessUuidSize = "Invalid process UUID size";

// The text itself when it is UTF-8, else the text with each invalid sequence replaced by U+FFFD: the service
// refuses a whole message when one of its strings is not UTF-8, so every string the server sets passes here.
std::string toValidUtf8(std::string_view text);

// The integrity level of a process record (the Windows mandatory label: 0x0000 untrusted up to 0x5000
// protected process) as the service's enumeration; any other value is unknown.
wire::ProcessData::Details::IntegrityLevel toIntegrityLevel(std::int64_t level);

// The endpoint's scanner action code 0 to 7 is sent as the value one above it; any other code is unspecified.
detections::MalwareIndicator::ScannerAction toScannerAction(std::int64_t code);

// The server's incident severity (0 low, 1 medium, 2 high) as the service's; any other value is unspecified.
wire::IncidentSeverity toWireSeverity(int severity);

// An address as the indicators carry it: 4 or 16 bytes in network order, with the family numbered as IpType.
struct WireAddress
{
    std::string bytes;
    std::uint32_t family = 0;

    friend bool operator==(const WireAddress&, const WireAddress&) = default;
};

// A numeric IPv4 or IPv6 address text, with or without a port after it (which is not read) and with or without
// the brackets of an IPv6 endpoint; anything else (a host name, an empty text) has no usable address, so the
// caller leaves both fields unset.
std::optional<WireAddress> toWireAddress(std::string_view text);

// The 16 raw bytes of a process UUID read from a reply, or nothing when the field has another length.
std::optional<std::array<std::uint8_t, 16>> processUuidBytes(const detections::ProcessIdentifier& identifier);

// The digests of a module as the server keeps them: each only when it has its proper length.
struct ModuleDigests
{
    std::optional<std::array<std::uint8_t, 20>> sha1;
    std::optional<std::array<std::uint8_t, 32>> sha256;

    friend bool operator==(const ModuleDigests&, const ModuleDigests&) = default;
};

// A Hash from a reply; a digest of a wrong length counts as absent, never as a cut or padded digest.
ModuleDigests readHash(const detections::Hash& hash);
// Writes the digests that are set; the others stay empty, which tells the service that the server lacks them.
void writeHash(const ModuleDigests& digests, detections::Hash& hash);

// The two cloud users that stand for the service's own authors.
struct ServiceAuthors
{
    boost::uuids::uuid machineLearning{};
    boost::uuids::uuid managedDetection{};
};

// The user that an Author names: the machine-learning author and the managed-detection author are the
// configured service users, a rule-based author without id is the nil UUID (no user), any other kind names
// its user by id. Throws std::runtime_error when that id is
// no UUID.
boost::uuids::uuid authorUser(const wire::Author& author, const ServiceAuthors& authors);

// The author of a comment: from its Author record when present, else from author_id, where the nil UUID
// stands for the managed-detection service. Throws std::runtime_error when the id read is no UUID.
boost::uuids::uuid commentAuthor(const wire::IncidentComment& comment, const ServiceAuthors& authors);

// Whether a failed PatchIncident call was refused because the incident is closed: a FAILED_PRECONDITION whose
// error details hold, in the first entry that is a PatchIncidentError, the code CODE_CLOSED_INCIDENT. Any other
// refusal by precondition (another code, no such entry, details that do not parse) means the incident is not
// active; other statuses are no refusal of either kind.
bool refusedAsClosedIncident(const grpc::Status& status);

// Tag name to incident count; when a name repeats, its later count wins.
std::map<std::string, int> toTagCounts(const google::protobuf::RepeatedPtrField<wire::TagInfo>& tags);

// The one-line text form of a message for a log line, with the secrets it may hold (a user's new password)
// replaced.
std::string loggableText(const google::protobuf::Message& message);

// One node of an indicator's process tree: the processes are a flat list linked by process UUID. The node names
// its parent only when the parent is known; details_present and severity are the service's own and stay unset.
// The start time, in 100-ns ticks, is sent as whole seconds.
void addProcessTreeNode(wire::ProcessTree& tree, const boost::uuids::uuid& process,
                        const std::optional<boost::uuids::uuid>& parent, std::string_view name, std::int32_t pid,
                        std::int64_t timeStartedTicks);

// The process tree of an indicator, one node per record in the order of the records. A record has the members
// processUuid, parentProcessUuid (optional), name, pid and timeStarted (ticks).
template <typename Record>
wire::ProcessTree toProcessTree(const std::vector<Record>& records)
{
    wire::ProcessTree tree;
    for (const Record& record : records)
        addProcessTreeNode(tree, record.processUuid, record.parentProcessUuid, record.name, record.pid,
                           record.timeStarted);
    return tree;
}

// The columns by which the web console sorts its incident list.
enum class IncidentListColumn
{
    TimeCreated,
    Name,
    Severity,
    Status,
    LastUpdated,
    Detections,
    Computers,
    Other
};

// The sort order of an incident list; a column that the service cannot sort by leaves the ordering at its zero
// values.
wire::ListIncidentsRequest::Ordering incidentListOrdering(IncidentListColumn column, bool ascending);

// The page size of an incident list: the console's page size, else its top count, else 100. A size that is not
// positive counts as not given.
std::int32_t incidentListPageSize(std::optional<std::int32_t> pageSize, std::optional<std::int32_t> top);

// The filters of an incident list. Alternatives within one attribute travel as one OP_IN filter with several
// values; a time operand is sent as whole seconds of its 100-ns ticks.
wire::IncidentFilter textFilter(wire::IncidentFields field, wire::IncidentFilter::FilterOperator op,
                                const std::vector<std::string>& values);
wire::IncidentFilter numberFilter(wire::IncidentFields field, wire::IncidentFilter::FilterOperator op,
                                  const std::vector<std::int32_t>& values);
wire::IncidentFilter flagFilter(wire::IncidentFields field, bool value);
wire::IncidentFilter timeFilter(wire::IncidentFields field, wire::IncidentFilter::FilterOperator op,
                                std::int64_t ticks);

// One page of the incident list: the filters in their order, the page size and token, and the ordering, which is
// always sent.
wire::ListIncidentsRequest listIncidentsRequest(const std::vector<wire::IncidentFilter>& filters, std::int32_t pageSize,
                                                std::string_view pageToken,
                                                const wire::ListIncidentsRequest::Ordering& order);

}  // namespace kelvo_incidents
