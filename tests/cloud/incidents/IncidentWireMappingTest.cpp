// The translations between the server's values and the incident service's message fields.
#include <gtest/gtest.h>

#include <boost/uuid/uuid.hpp>
#include <grpcpp/support/error_details.h>
#include <grpcpp/support/status.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/incidents/IncidentWireMapping.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "google/rpc/status.pb.h"

namespace
{

namespace ki = kelvo_incidents;
using Details = ki::wire::ProcessData::Details;
using Malware = ki::detections::MalwareIndicator;

// Levels are matched exactly, not by range: 0x2100 lies between medium and high but is not rounded
// down to medium, and anything past 0x5000 is unknown.
TEST(IncidentWireMapping, IntegrityLevelsFromTheMandatoryLabel)
{
    const struct
    {
        // Held in 64 bits because the last case is 0x100001000. Cut to 32 bits it would be 0x1000
        // and pass for the low level.
        std::int64_t level;
        Details::IntegrityLevel expected;
    } cases[] = {
        {0x0000, Details::INTEGRITY_LEVEL_UNTRUSTED}, {0x1000, Details::INTEGRITY_LEVEL_LOW},
        {0x2000, Details::INTEGRITY_LEVEL_MEDIUM},    {0x3000, Details::INTEGRITY_LEVEL_HIGH},
        {0x4000, Details::INTEGRITY_LEVEL_SYSTEM},    {0x5000, Details::INTEGRITY_LEVEL_PROTECTED_PROCESS},
        {0x2100, Details::INTEGRITY_LEVEL_UNKNOWN},  // medium plus: not a level of its own
        {0x6000, Details::INTEGRITY_LEVEL_UNKNOWN},   {1, Details::INTEGRITY_LEVEL_UNKNOWN},
        {-1, Details::INTEGRITY_LEVEL_UNKNOWN},       {0x100000000 + 0x1000, Details::INTEGRITY_LEVEL_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ki::toIntegrityLevel(c.level), c.expected) << std::hex << c.level;
}

// Codes 0 to 7 have an action. Code 8 would give 9, past the last action, and becomes unspecified;
// -1 is unspecified as well. For 0x7FFFFFFF the sum is 0x80000000, which no longer fits a signed
// 32-bit value, so the range has to be settled before the result is used as an enum.
TEST(IncidentWireMapping, ScannerActionIsTheCodePlusOne)
{
    const struct
    {
        std::int64_t code;
        Malware::ScannerAction expected;
    } cases[] = {
        {0, Malware::SCANNER_ACTION_NONE},         {1, Malware::SCANNER_ACTION_CLEANED},
        {3, Malware::SCANNER_ACTION_TERMINATED},   {6, Malware::SCANNER_ACTION_MARK_DELETE},
        {7, Malware::SCANNER_ACTION_BLOCK},        {8, Malware::SCANNER_ACTION_UNSPECIFIED},
        {-1, Malware::SCANNER_ACTION_UNSPECIFIED}, {0x7FFFFFFF, Malware::SCANNER_ACTION_UNSPECIFIED},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ki::toScannerAction(c.code), c.expected) << c.code;
}

// A severity outside 0 to 2 is not clamped to the nearest one: 3 does not become high and -1 does
// not become low.
TEST(IncidentWireMapping, SeveritiesLowMediumHighAndNothingElse)
{
    const struct
    {
        int severity;
        ki::wire::IncidentSeverity expected;
    } cases[] = {
        {0, ki::wire::INCIDENT_SEVERITY_LOW},          {1, ki::wire::INCIDENT_SEVERITY_MEDIUM},
        {2, ki::wire::INCIDENT_SEVERITY_HIGH},         {3, ki::wire::INCIDENT_SEVERITY_UNSPECIFIED},
        {-1, ki::wire::INCIDENT_SEVERITY_UNSPECIFIED},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ki::toWireSeverity(c.severity), c.expected) << c.severity;
}

// The family is 1 for four bytes and 2 for sixteen. An IPv4 address mapped into IPv6 keeps its
// sixteen bytes and family 2; it is not shortened to the last four. Brackets are accepted with or
// without a port, but an opening bracket that is never closed makes the text no address, as do a
// leading space, a missing part or a part too many.
TEST(IncidentWireMapping, AddressesAreFourOrSixteenBytesWithTheirFamily)
{
    const struct
    {
        const char* text;
        // The expected bytes are built with an explicit length, because many addresses contain
        // zero bytes and a string made from the bare literal would end at the first one.
        std::optional<ki::WireAddress> expected;
    } cases[] = {
        {"192.0.2.1", ki::WireAddress{std::string("\xC0\x00\x02\x01", 4), 1}},
        {"0.0.0.0", ki::WireAddress{std::string(4, '\0'), 1}},
        {"2001:db8::1", ki::WireAddress{std::string("\x20\x01\x0D\xB8\0\0\0\0\0\0\0\0\0\0\0\x01", 16), 2}},
        {"::ffff:192.0.2.1", ki::WireAddress{std::string("\0\0\0\0\0\0\0\0\0\0\xFF\xFF\xC0\x00\x02\x01", 16), 2}},
        {"192.0.2.10:443", ki::WireAddress{std::string("\xC0\x00\x02\x0A", 4), 1}},  // the port is not read
        {"[2001:db8::5]:80", ki::WireAddress{std::string("\x20\x01\x0D\xB8\0\0\0\0\0\0\0\0\0\0\0\x05", 16), 2}},
        {"[::1]", ki::WireAddress{std::string(15, '\0') + "\x01", 2}},
        {"::1", ki::WireAddress{std::string(15, '\0') + "\x01", 2}},
        {"", std::nullopt},
        {"localhost", std::nullopt},  // never resolved
        {"localhost:80", std::nullopt},
        {"192.0.2", std::nullopt},
        {" 192.0.2.1", std::nullopt},
        {"192.0.2.1.5", std::nullopt},
        {"[192.0.2.1", std::nullopt},
        {"bad\xFF", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ki::toWireAddress(c.text), c.expected) << c.text;
    // A text with a zero byte inside is no address, not its leading part.
    EXPECT_EQ(ki::toWireAddress(std::string("10.0.0.1\0x", 10)), std::nullopt);

    // Fixes the field numbers on the wire. 0x18 is field 3 as a varint, holding family 1; 0x22 is
    // field 4 with a length, here 4, followed by C0 00 02 01. The family comes first although it
    // is set last, since fields are written in order of their numbers.
    ki::detections::BlockedAddressIndicator indicator;
    const auto address = ki::toWireAddress("192.0.2.1");
    ASSERT_TRUE(address);
    indicator.set_address(address->bytes);
    indicator.set_address_family(address->family);
    EXPECT_EQ(indicator.SerializeAsString(), std::string("\x18\x01\x22\x04\xC0\x00\x02\x01", 8));
}

// Raw bytes are accepted only at their exact length: 16 for a process UUID, 20 for a SHA-1 and 32
// for a SHA-256. A wrong length means absent; nothing is padded, cut or thrown.
TEST(IncidentWireMapping, ProcessUuidsAndDigestsOfAWrongLengthAreAbsent)
{
    ki::detections::ProcessIdentifier identifier;
    // Sixteen different bytes, with the first and last checked below, show that the order is kept.
    // The explicit length is needed because the literal starts with a zero byte.
    const std::string sixteen("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16);
    identifier.set_process_uuid(sixteen);
    const auto bytes = ki::processUuidBytes(identifier);
    ASSERT_TRUE(bytes);
    EXPECT_EQ((*bytes)[0], 0x00);
    EXPECT_EQ((*bytes)[15], 0xFF);
    // Size 0 stands for a field that was not set, 15 and 17 for the neighbours of the right
    // length, and 36 for a UUID written as text, which is not parsed here.
    for (std::size_t size : {0, 15, 17, 36})
    {
        identifier.set_process_uuid(std::string(size, 'a'));
        EXPECT_EQ(ki::processUuidBytes(identifier), std::nullopt) << size;
    }
    EXPECT_STREQ(ki::kInvalidProcessUuidSize, "Invalid process UUID size");

    ki::detections::Hash hash;
    hash.set_sha1(std::string(20, '\x01'));
    hash.set_sha256(std::string(31, '\x02'));
    // The two digests are judged apart: a bad SHA-256 does not cost the valid SHA-1, and the
    // second reading below shows the reverse.
    ki::ModuleDigests digests = ki::readHash(hash);
    ASSERT_TRUE(digests.sha1);
    EXPECT_EQ((*digests.sha1)[19], 1);
    EXPECT_FALSE(digests.sha256) << "a cut SHA-256 is no digest";
    hash.set_sha1(std::string(40, 'a'));  // hexadecimal text where raw bytes belong
    hash.set_sha256(std::string(32, '\x02'));
    digests = ki::readHash(hash);
    EXPECT_FALSE(digests.sha1);
    // Has to stop the test on failure, since this digest is what gets written below.
    ASSERT_TRUE(digests.sha256);

    // Writing sends only what the server has: a SHA-256 alone leaves field 1 out.
    ki::detections::Hash written;
    // An old value in the target shows that writeHash clears the digest it has no value for,
    // instead of leaving it beside the new one.
    written.set_sha1("stale");
    ki::writeHash(ki::ModuleDigests{std::nullopt, digests.sha256}, written);
    EXPECT_TRUE(written.sha1().empty());
    EXPECT_EQ(written.sha256(), std::string(32, '\x02'));
    // 0x12 is field 2 with a length and 0x20 is that length, 32. A SHA-1 left in the message would
    // make the first byte 0x0A.
    EXPECT_EQ(written.SerializeAsString().substr(0, 2), std::string("\x12\x20", 2));
}

// An Author record, when present, decides alone and author_id is not consulted. Machine learning
// and managed detection map to the fixed UUIDs in authors, while other kinds use the id in the
// record. Without a record author_id is used, and a nil one stands for managed detection.
TEST(IncidentWireMapping, AuthorsOfCommentsAndTheServiceUsers)
{
    const ki::ServiceAuthors authors{utils::parseUuid("11111111-1111-1111-1111-111111111111"),
                                     utils::parseUuid("22222222-2222-2222-2222-222222222222")};
    const std::string user = "33333333-3333-3333-3333-333333333333";
    const std::string other = "44444444-4444-4444-4444-444444444444";
    const std::string nil = "00000000-0000-0000-0000-000000000000";
    const struct
    {
        const char* what;
        std::optional<int> authorType;  // no Author record when absent
        std::string authorId;
        std::string commentAuthorId;
        // The empty braces in the rule-based case give the nil UUID: a missing id is a valid
        // answer there, unlike in the broken comments at the end, which throw.
        boost::uuids::uuid expected;
    } cases[] = {
        {"a user author", ki::wire::AUTHOR_TYPE_USER, user, other, utils::parseUuid(user)},
        {"the record wins over author_id", ki::wire::AUTHOR_TYPE_RULE_BASED, user, other, utils::parseUuid(user)},
        {"machine learning", ki::wire::AUTHOR_TYPE_MACHINE_LEARNING, "", other, authors.machineLearning},
        {"managed detection", ki::wire::AUTHOR_TYPE_ZOZ, "", other, authors.managedDetection},
        {"a rule-based author without id is no user", ki::wire::AUTHOR_TYPE_RULE_BASED, "", other, {}},
        {"a kind the schema does not declare names its user", 42, user, other, utils::parseUuid(user)},
        {"no record: author_id", std::nullopt, "", other, utils::parseUuid(other)},
        {"no record, nil author_id", std::nullopt, "", nil, authors.managedDetection},
    };
    for (const auto& c : cases)
    {
        ki::wire::IncidentComment comment;
        comment.set_author_id(c.commentAuthorId);
        // Calling mutable_author creates the record even if nothing is set in it, so the cases
        // without a record must not reach it.
        if (c.authorType)
        {
            // The cast lets 42 through, as proto3 enums are open and keep numbers the schema does
            // not name.
            comment.mutable_author()->set_type(static_cast<ki::wire::AuthorType>(*c.authorType));
            comment.mutable_author()->set_id(c.authorId);
        }
        EXPECT_EQ(ki::commentAuthor(comment, authors), c.expected) << c.what;
    }

    ki::wire::IncidentComment broken;
    broken.set_author_id("not a uuid");
    EXPECT_THROW(ki::commentAuthor(broken, authors), std::runtime_error);
    // Touching the author makes the record present with its type at zero. That type gets no
    // exemption for an empty id, so parsing still fails.
    broken.mutable_author()->set_id("");
    EXPECT_THROW(ki::commentAuthor(broken, authors), std::runtime_error) << "an empty id is no UUID";
}

// Repeated names are not added up: b comes with 2 and then 7 and ends at 7, not 9. An empty name
// with a count of zero is kept like the others.
TEST(IncidentWireMapping, TagCountsKeepTheLaterCountOfARepeatedName)
{
    ki::wire::ListTagsResponse reply;
    const std::pair<const char*, std::uint32_t> tags[] = {{"b", 2}, {"a", 1}, {"b", 7}, {"", 0}};
    for (const auto& [name, count] : tags)
    {
        auto* tag = reply.add_tags();
        tag->set_name(name);
        tag->set_incident_count(count);
    }
    const std::map<std::string, int> counts = ki::toTagCounts(reply.tags());
    EXPECT_EQ(counts, (std::map<std::string, int>{{"", 0}, {"a", 1}, {"b", 7}}));
    EXPECT_TRUE(ki::toTagCounts({}).empty());
}

// Each bad part becomes U+FFFD, the bytes EF BF BD, and text that is already valid comes back
// unchanged. A sequence cut short counts as one bad part: E2 82 at the end gives one replacement,
// not two.
TEST(IncidentWireMapping, TextThatIsNotUtf8IsRepairedBeforeItIsSent)
{
    const struct
    {
        std::string input;
        std::string expected;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"", ""},
        {"bad\xFFtail", "bad\xEF\xBF\xBDtail"},
        {"cut\xE2\x82", "cut\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate is no text
    };
    for (const auto& c : cases)
    {
        const std::string repaired = ki::toValidUtf8(c.input);
        EXPECT_TRUE(utils::isValidUtf8(repaired)) << c.input;
        // For the surrogate only validity is checked; how many replacement characters stand in for
        // its three bytes is not compared.
        if (c.input != "\xED\xA0\x80")
            EXPECT_EQ(repaired, c.expected) << c.input;
    }

    // What the peer refuses whole before the repair, it reads after it.
    ki::wire::IncidentObjectData data;
    // Setting and serializing a proto3 string with invalid UTF-8 still produces bytes. It is the
    // parser that rejects them, and it rejects the whole message, not just the one field.
    data.mutable_indicator_data()->set_user("user\xFF");
    ki::wire::IncidentObjectData refused;
    EXPECT_FALSE(refused.ParseFromString(data.SerializeAsString()));
    data.mutable_indicator_data()->set_user(ki::toValidUtf8("user\xFF"));
    ki::wire::IncidentObjectData read;
    ASSERT_TRUE(read.ParseFromString(data.SerializeAsString()));
    EXPECT_EQ(read.indicator_data().user(), "user\xEF\xBF\xBD");
}

// The password sits two levels down, inside a remediation action's user action, so redaction has
// to reach nested messages. Other fields, such as the user id, must stay readable in the log.
TEST(IncidentWireMapping, LoggableTextNeverShowsANewPassword)
{
    ki::wire::CreateIncidentRequest request;
    request.set_name("incident");
    // Points into the request, so the later check through it looks at the very message that was
    // passed to loggableText.
    auto* action = request.add_remediation_actions()->mutable_user_action();
    action->set_user_id("user-1");
    action->set_new_password("s3cr3t-Pa55");
    const std::string text = ki::loggableText(request);
    EXPECT_EQ(text.find("s3cr3t-Pa55"), std::string::npos) << text;
    EXPECT_NE(text.find("new_password: \"<redacted>\""), std::string::npos) << text;
    EXPECT_NE(text.find("user-1"), std::string::npos) << text;
    EXPECT_EQ(action->new_password(), "s3cr3t-Pa55") << "the message itself is left as it was";

    // No password: nothing to redact, and no field appears that was not there.
    action->clear_new_password();
    EXPECT_EQ(ki::loggableText(request).find("new_password"), std::string::npos);
}

// A failed call as the service sends it: the status with a google.rpc.Status of these entries as its details.
grpc::Status refusal(grpc::StatusCode code, const std::vector<google::protobuf::Message*>& entries)
{
    // The inner status carries the same code as the outer one, so the two never disagree in these
    // cases.
    google::rpc::Status details;
    details.set_code(code);
    // PackFrom wraps each entry in an Any together with its type name, which is how a reader tells
    // a patch error from another message. The order of the entries is kept and matters to the test
    // below.
    for (const google::protobuf::Message* entry : entries)
        details.add_details()->PackFrom(*entry);
    grpc::Status status;
    // An EXPECT, because ASSERT returns without a value and cannot be used in a function that
    // returns one. Only the serialized details are taken from this status; the text comes from the
    // one built next.
    EXPECT_TRUE(grpc::SetErrorDetails(details, &status).ok());
    return grpc::Status(code, "refused", status.error_details());
}

// Three things must hold: the status is FAILED_PRECONDITION, its details parse, and the first
// PatchIncidentError among them has the closed code. Entries of other types are stepped over, but
// a first patch error with another code ends the search even if a closed one follows.
TEST(IncidentWireMapping, APatchIsRefusedAsClosedOnlyByItsFirstPatchError)
{
    ki::wire::PatchIncidentError closed;
    closed.set_code(ki::wire::PatchIncidentError::CODE_CLOSED_INCIDENT);
    // Its code stays at the default, which makes it a patch error that gives no reason.
    ki::wire::PatchIncidentError unspecified;
    ki::wire::PatchIncidentError unknownCode;
    // Value 7 survives packing and parsing as a plain number, so the reader must compare with the
    // closed code and not treat each code that is set as closed.
    unknownCode.set_code(static_cast<ki::wire::PatchIncidentError::Code>(7));
    ki::wire::TagInfo other;  // some other message packed before
    other.set_name("x");
    const auto failed = grpc::StatusCode::FAILED_PRECONDITION;
    const struct
    {
        const char* what;
        grpc::Status status;
        bool closed;
    } cases[] = {
        {"closed", refusal(failed, {&closed}), true},
        {"another entry first", refusal(failed, {&other, &closed}), true},
        {"the first patch error decides", refusal(failed, {&unspecified, &closed}), false},
        {"a code the schema lacks", refusal(failed, {&unknownCode}), false},
        {"no entry", refusal(failed, {}), false},
        {"no details at all", grpc::Status(failed, "refused"), false},
        {"details that do not parse", grpc::Status(failed, "refused", "\xFF\xFF"), false},
        {"another status", refusal(grpc::StatusCode::ABORTED, {&closed}), false},
        {"success", grpc::Status::OK, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ki::refusedAsClosedIncident(c.status), c.closed) << c.what;
}

// A process of an indicator's tree as the incident context holds it.
struct TreeRecord
{
    // toProcessTree takes this type although it is local to the test, so it works on any record
    // with these member names; renaming one breaks the call.
    boost::uuids::uuid processUuid{};
    std::optional<boost::uuids::uuid> parentProcessUuid;
    std::string name;
    std::int32_t pid = 0;
    // Counted in units of 100 nanoseconds, so dividing by 10,000,000 gives whole seconds.
    std::int64_t timeStarted = 0;
};

// Records turn into nodes one for one: no sorting, no merging of the repeated child, and no check
// that the parent is in the list.
TEST(IncidentWireMapping, ProcessTreeHasOneNodePerRecordAndNamesOnlyKnownParents)
{
    // Given in upper case while the expected text below is lower case, which pins the form in
    // which UUIDs are sent.
    const auto root = utils::parseUuid("0A1B2C3D-0000-4000-8000-00000000000A");
    const auto child = utils::parseUuid("0a1b2c3d-0000-4000-8000-00000000000b");
    const std::vector<TreeRecord> records{
        {child, root, "cmd.exe", 4242, 17'000'000'009'999'999},  // listed before its parent: the order stays
        {root, std::nullopt, "expl\xFForer.exe", 1, 9'999'999},
        {child, root, "", -1, 0},
    };
    const ki::wire::ProcessTree tree = ki::toProcessTree(records);
    ASSERT_EQ(tree.nodes_size(), 3);
    const auto& first = tree.nodes(0);
    EXPECT_EQ(first.process_uuid(), "0a1b2c3d-0000-4000-8000-00000000000b");
    EXPECT_EQ(first.parent_process_uuid(), "0a1b2c3d-0000-4000-8000-00000000000a");
    EXPECT_EQ(first.name(), "cmd.exe");
    EXPECT_EQ(first.pid(), 4242);
    // 17,000,000,009,999,999 divided by 10,000,000 is 1,700,000,000.9999999. Rounding would give
    // one second more, so the value has to be cut.
    ASSERT_TRUE(first.has_time_started());
    EXPECT_EQ(first.time_started().seconds(), 1'700'000'000);  // the fraction of a second is dropped
    EXPECT_EQ(first.time_started().nanos(), 0);
    EXPECT_FALSE(first.details_present());
    EXPECT_EQ(first.severity(), ki::wire::INDICATOR_SEVERITY_UNKNOWN);
    const auto& second = tree.nodes(1);
    EXPECT_TRUE(second.parent_process_uuid().empty());
    EXPECT_EQ(second.name(), "expl\xEF\xBF\xBDorer.exe");  // every string the server sets is UTF-8
    // 9,999,999 units are just short of one second and therefore give 0.
    EXPECT_EQ(second.time_started().seconds(), 0);
    // A negative pid passes through as it is; it is neither dropped nor turned into a large
    // unsigned number.
    EXPECT_EQ(tree.nodes(2).pid(), -1);
    // What it writes the service can read: no field beyond the node's own is set.
    ki::wire::ProcessTree read;
    ASSERT_TRUE(read.ParseFromString(tree.SerializeAsString()));
    EXPECT_EQ(read.nodes_size(), 3);
    EXPECT_EQ(ki::toProcessTree(std::vector<TreeRecord>{}).ByteSizeLong(), 0u);
}

// The cloud's fields do not all share the column's name: LastUpdated sorts by the later of
// creation and update, Detections by the count of indicators and Computers by the count of
// devices.
TEST(IncidentWireMapping, IncidentListOrderingByTheConsolesColumn)
{
    using Column = ki::IncidentListColumn;
    const struct
    {
        Column column;
        ki::wire::IncidentFields by;
    } cases[] = {
        {Column::TimeCreated, ki::wire::INCIDENT_FIELD_TIME_CREATED},
        {Column::Name, ki::wire::INCIDENT_FIELD_NAME},
        {Column::Severity, ki::wire::INCIDENT_FIELD_SEVERITY},
        {Column::Status, ki::wire::INCIDENT_FIELD_STATUS},
        {Column::LastUpdated, ki::wire::INCIDENT_FIELD_LATEST_CREATED_OR_UPDATED},
        {Column::Detections, ki::wire::INCIDENT_FIELD_INDICATORS_COUNT},
        {Column::Computers, ki::wire::INCIDENT_FIELD_DEVICES_COUNT},
    };
    for (const auto& c : cases)
    {
        const auto ascending = ki::incidentListOrdering(c.column, true);
        EXPECT_EQ(ascending.by(), c.by) << static_cast<int>(c.column);
        EXPECT_TRUE(ascending.asc()) << static_cast<int>(c.column);
        EXPECT_FALSE(ki::incidentListOrdering(c.column, false).asc()) << static_cast<int>(c.column);
    }
    // Any other column leaves the ordering at its zero values, whatever the direction asked.
    EXPECT_EQ(ki::incidentListOrdering(Column::Other, true).ByteSizeLong(), 0u);
}

// A positive page size wins, then a positive top, then 100. Zero and negative values count as not
// given, so 0 with a top of 10 gives 10, and -5 without a top gives 100.
TEST(IncidentWireMapping, IncidentListPageSizeAndRequest)
{
    const struct
    {
        std::optional<std::int32_t> pageSize;
        std::optional<std::int32_t> top;
        std::int32_t expected;
    } cases[] = {
        {25, 10, 25},         {std::nullopt, 10, 10},  {std::nullopt, std::nullopt, 100},
        {0, 10, 10},          {-5, std::nullopt, 100}, {std::nullopt, 0, 100},
        {1, std::nullopt, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ki::incidentListPageSize(c.pageSize, c.top), c.expected)
            << c.pageSize.value_or(-999) << "/" << c.top.value_or(-999);

    using Filter = ki::wire::IncidentFilter;
    // One filter of each kind. The time is 1,700,000,000.5 seconds in units of 100 nanoseconds,
    // and the half second is dropped as in the process tree. The flag filter takes no operator and
    // is sent as an equality.
    const std::vector<Filter> filters{
        ki::numberFilter(ki::wire::INCIDENT_FIELD_SEVERITY, Filter::OP_IN,
                         {ki::wire::INCIDENT_SEVERITY_LOW, ki::wire::INCIDENT_SEVERITY_HIGH}),
        ki::textFilter(ki::wire::INCIDENT_FIELD_TAGS, Filter::OP_IN, {"a", "b\xFF"}),
        ki::flagFilter(ki::wire::INCIDENT_FIELD_SHOW_IN_VQC, true),
        ki::timeFilter(ki::wire::INCIDENT_FIELD_TIME_CREATED, Filter::OP_GEQ, 17'000'000'005'000'000),
    };
    const auto request = ki::listIncidentsRequest(filters, 50, "next\xFF",
                                                  ki::incidentListOrdering(ki::IncidentListColumn::Other, true));
    ASSERT_EQ(request.filters_size(), 4);
    // The accessor ends in an underscore because operator is a reserved word in C++.
    EXPECT_EQ(request.filters(0).operator_(), Filter::OP_IN);
    ASSERT_EQ(request.filters(0).value_size(), 2);
    EXPECT_EQ(request.filters(0).value(1).int_value(), ki::wire::INCIDENT_SEVERITY_HIGH);
    EXPECT_EQ(request.filters(1).value(1).string_value(), "b\xEF\xBF\xBD");
    EXPECT_EQ(request.filters(2).operator_(), Filter::OP_EQ);
    // The value is a oneof, so this checks that a flag travels as a bool and not as the number 1.
    EXPECT_TRUE(request.filters(2).value(0).has_bool_value());
    EXPECT_EQ(request.filters(3).value(0).time_value().seconds(), 1'700'000'000);
    EXPECT_EQ(request.filters(3).value(0).time_value().nanos(), 0);
    EXPECT_EQ(request.page_size(), 50);
    EXPECT_EQ(request.page_token(), "next\xEF\xBF\xBD");
    // The ordering is always sent, also at its zero values: field 4 with length 0 closes the message.
    EXPECT_TRUE(request.has_order());
    // 0x22 is field 4 with a length. Fields are written in order of number, so an empty ordering
    // leaves exactly these two bytes at the end.
    const std::string bytes = request.SerializeAsString();
    EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\x22\x00", 2));
}

}  // namespace
