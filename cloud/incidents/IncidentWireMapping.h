#pragma once

// The small translations between the server's own values and the fields of the cloud incident service's
// messages. Only the incident client's sources include this header: it pulls in the generated schema headers.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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
// configured service users, any other kind names its user by id. Throws std::runtime_error when that id is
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

}  // namespace kelvo_incidents
