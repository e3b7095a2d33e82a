// The cloud incident service's schemas as the generated pool holds them before main: every file, message and
// enum, the calls of the incident API in order, presence, deprecation and oneofs, the wire vectors of both
// tables, and the rules of merging, unknown fields and text that is not UTF-8.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/json_util.h>
#include <grpcpp/support/error_details.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Microservices/IncidentManagement/incidents_api.grpc.pb.h"
#include "Microservices/IncidentManagement/incidents_api.pb.h"
#include "WireVectorTable.h"
#include "common/utils/HexText.h"
#include "google/rpc/status.pb.h"
#include "support/FileText.h"

namespace
{

namespace im = Taliso::Common::Microservices::IncidentManagement;
using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FileDescriptor;

// Package names are kept without a trailing dot: lookups below build full names as kIm + "." +
// name, and shortName adds the dot itself before it compares.
const std::string kIm = "Taliso.Common.Microservices.IncidentManagement";
const std::string kDr = "Taliso.Common.Microservices.DetectionsAndResponse";

// The order matters. The first test picks its files by index, with 5 as the API file, and each
// file stands after those of this list that it imports. A file added anywhere but at the end
// shifts those indexes.
const std::vector<std::string> kIncidentFiles{"Microservices/DetectionsAndResponse/common.proto",
                                              "Microservices/DetectionsAndResponse/indicators.proto",
                                              "Microservices/IncidentManagement/remediation.proto",
                                              "Microservices/IncidentManagement/incidents_common.proto",
                                              "Microservices/IncidentManagement/incidents_dashboard.proto",
                                              "Microservices/IncidentManagement/incidents_api.proto"};

// Gives the serialized bytes as the expectations write them, upper-case pairs with spaces between,
// such as "A2 01 00". Unknown fields are part of the bytes, which is what the tests of preserved
// fields rely on.
std::string incidentHex(const google::protobuf::Message& message)
{
    return vqtest::spacedHex(message.SerializeAsString());
}

// Adds to both counters and never resets them, so the caller chooses the starting values. Only
// enums declared inside a message are found here; those at the top of a file must already be in
// the enum counter. A map field would count too, because its generated entry type is a nested
// message.
void countTypes(const Descriptor& message, int& messages, int& enums)
{
    ++messages;
    enums += message.enum_type_count();
    for (int i = 0; i < message.nested_type_count(); ++i)
        countTypes(*message.nested_type(i), messages, enums);
}

// Every message of the six files, nested ones included, in declaration order.
void collectMessages(const Descriptor& message, std::vector<const Descriptor*>& into)
{
    // The parent goes in before its nested messages, so the walk is depth first. The pointers
    // belong to the descriptor pool and must not be deleted.
    into.push_back(&message);
    for (int i = 0; i < message.nested_type_count(); ++i)
        collectMessages(*message.nested_type(i), into);
}

// Gathers the descriptors that the presence and deprecation test walks. A path the pool does not
// hold adds nothing here instead of failing; the test of files and counts is the one that reports
// it by name.
std::vector<const Descriptor*> incidentMessages()
{
    std::vector<const Descriptor*> all;
    for (const std::string& path : kIncidentFiles)
    {
        const FileDescriptor* file = DescriptorPool::generated_pool()->FindFileByName(path);
        for (int i = 0; file && i < file->message_type_count(); ++i)
            collectMessages(*file->message_type(i), all);
    }
    return all;
}

// The full name without the package, as the expectations below write it.
std::string shortName(const std::string& fullName)
{
    // rfind with position 0 matches only at the start of the name. The added dot keeps a package
    // from matching a longer one that begins with the same letters, and size() + 1 drops that dot
    // as well. The package followed by ".ProcessData.Details" gives "ProcessData.Details", so
    // nested names keep their parents.
    for (const std::string& package : {kIm, kDr})
        if (fullName.rfind(package + ".", 0) == 0)
            return fullName.substr(package.size() + 1);
    // A name from any other package comes back whole. The two known packages share one set of
    // short names, so equal names in both would become one entry in the sets below.
    return fullName;
}

// Compares each file with a hand-written row: package, syntax, counts, imports and declaration
// order. The descriptors are found by name in the pool, with no message object created first. A
// deliberate schema change has to be carried into the matching row.
TEST(IncidentSchema, EveryFileMessageAndEnumIsInTheGeneratedPoolBeforeMain)
{
    struct Case
    {
        std::string path;
        std::string package;
        // The two counts include nested types, while the declarations below name only top-level
        // ones. The indicators file shows the difference: its nine messages are all listed, but of
        // its two enums only ProcessSignType is, since the other is nested in a message.
        int messages;
        int enums;
        int services;
        std::string imports;       // in the order of the file
        std::string declarations;  // top-level messages, then enums, in the order of the file
    };
    // Every name in the import and declaration lists is followed by a space, the last one too,
    // because the loop below builds its text that way. An empty import list means that the file
    // imports nothing.
    const Case cases[] = {
        {kIncidentFiles[0], kDr, 4, 1, 0, "", "Path ProcessIdentifier Hash IpAddress IpType "},
        {kIncidentFiles[1], kDr, 9, 2, 0,
         "Microservices/DetectionsAndResponse/common.proto google/protobuf/timestamp.proto ",
         "Repunet MacAddress RuleBasedIndicator MalwareIndicator FirewallIndicator BlockedAddressIndicator "
         "ExploitIndicator CryptoBlockerIndicator Indicator ProcessSignType "},
        {kIncidentFiles[2], kIm, 7, 5, 0, "Microservices/DetectionsAndResponse/common.proto ",
         "Integration DeviceAction ProcessAction ModuleAction UserAction RemediationAction "
         "RemediationActionSchedulingResult IntegrationType "},
        {kIncidentFiles[3], kIm, 31, 13, 0,
         "google/protobuf/timestamp.proto google/protobuf/any.proto Microservices/DetectionsAndResponse/common.proto "
         "Microservices/DetectionsAndResponse/indicators.proto ecs/korvan/v1/incident_indicator_log.proto "
         "ecs/korvan/v1/executable.proto ecs/korvan/v1/process.proto ecs/korvan/v1/triggering_event.proto "
         "ecs/v8/process.proto ecs/v8/file.proto ",
         "Incident IncidentObject IncidentObjectData Author ExtendedIncidentIdentification ProcessTree "
         "ProcessIndicator ECSIndicatorData IndicatorData ECSProcessData ProcessData ECSModuleData ModuleData "
         "IndicatorOverview ProcessOverview ModuleOverview MitreField TriggeredEvent SecurityUser "
         "IncidentComment TagList AuthorType IncidentStatus IncidentType IncidentCloseReason IncidentSeverity "
         "IncidentExtendedStatus ServiceType IncidentObjectsVersion IndicatorType IndicatorSeverity "},
        {kIncidentFiles[4], kIm, 20, 1, 0,
         "google/protobuf/timestamp.proto Microservices/IncidentManagement/incidents_common.proto ",
         "DashboardFilter DashboardReport DashboardReportType "},
        {kIncidentFiles[5], kIm, 85, 6, 1,
         "google/protobuf/timestamp.proto Microservices/DetectionsAndResponse/common.proto "
         "Microservices/IncidentManagement/incidents_common.proto "
         "Microservices/IncidentManagement/incidents_dashboard.proto "
         "Microservices/IncidentManagement/remediation.proto ",
         ""},
    };
    const DescriptorPool& pool = *DescriptorPool::generated_pool();
    for (const Case& c : cases)
    {
        const FileDescriptor* file = pool.FindFileByName(c.path);
        // Stops the test at a missing file, since everything after this reads through the pointer.
        ASSERT_NE(file, nullptr) << c.path;
        EXPECT_EQ(file->package(), c.package) << c.path;
        // The proto3 syntax decides the rules the later tests lean on: plain scalar fields without
        // presence, open enums, and string fields that must hold UTF-8.
        EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO3) << c.path;
        int messages = 0;
        // Starts from the top-level enums, which countTypes cannot see, and lets the walk add the
        // nested ones. For the dashboard file this gives 1 + 0 enums, and its two top-level
        // messages grow to 20 with the nested ones.
        int enums = file->enum_type_count();
        for (int i = 0; i < file->message_type_count(); ++i)
            countTypes(*file->message_type(i), messages, enums);
        EXPECT_EQ(messages, c.messages) << c.path;
        EXPECT_EQ(enums, c.enums) << c.path;
        EXPECT_EQ(file->service_count(), c.services) << c.path;
        std::string imports;
        for (int i = 0; i < file->dependency_count(); ++i)
            imports += file->dependency(i)->name() + " ";
        EXPECT_EQ(imports, c.imports) << c.path;
        std::string order;
        for (int i = 0; i < file->message_type_count(); ++i)
            order += file->message_type(i)->name() + " ";
        for (int i = 0; i < file->enum_type_count(); ++i)
            order += file->enum_type(i)->name() + " ";
        // An empty list means that the order is not compared. Only the API file has one; its enum
        // and the neighbours of one message are checked separately after the loop.
        if (!c.declarations.empty())
        {
            EXPECT_EQ(order, c.declarations) << c.path;
        }
    }

    const FileDescriptor* api = pool.FindFileByName(kIncidentFiles[5]);
    ASSERT_NE(api, nullptr);
    // The API file's enumeration stands after all its messages, and the remediation messages between the
    // statistics reply and the import request.
    ASSERT_EQ(api->enum_type_count(), 1);
    // This is the only enum at the top level of the API file; the other five of the six counted
    // above are nested in messages.
    EXPECT_EQ(api->enum_type(0)->name(), "IncidentFields");
    const Descriptor* statistics = api->FindMessageTypeByName("GetIncidentStatisticsResponse");
    ASSERT_NE(statistics, nullptr);
    // index() is the position among the top-level messages of the file, so the neighbours can be
    // checked without fixing the absolute place of any message.
    const int at = statistics->index();
    // Keeps the three lookups below inside the file: with 50 messages, for example, the statistics
    // reply could stand at 46 at the latest.
    ASSERT_LT(at + 3, api->message_type_count());
    EXPECT_EQ(api->message_type(at + 1)->name(), "RemediationRequest");
    EXPECT_EQ(api->message_type(at + 2)->name(), "RemediationResponse");
    EXPECT_EQ(api->message_type(at + 3)->name(), "ImportIncidentRequest");
    // A dotted name is found only if the message is nested in exactly those parents, so these
    // lookups also hold the nesting in place, which the counts alone would not.
    for (const char* name : {"ProcessData.Details.TriggeredEvent", "DashboardReport.CommentsByKorvanUsersReport.Item",
                             "IncidentActivityDetail.RemediationExecutedEx", "ChangeIncidentStatusRequest.Reopen",
                             "RemediationRequest", "GetIncidentStatisticsResponse.Detail"})
        EXPECT_NE(pool.FindMessageTypeByName(kIm + "." + name), nullptr) << name;
    EXPECT_NE(pool.FindMessageTypeByName(kDr + ".CryptoBlockerIndicator"), nullptr);
    EXPECT_NE(pool.FindEnumTypeByName(kDr + ".ProcessSignType"), nullptr);
    EXPECT_NE(pool.FindMessageTypeByName("google.rpc.Status"), nullptr);
}

// The table is compared by position, so a call that is added, moved or renamed in the schema needs
// the same change here. Request and reply names are written without their package, which the loop
// adds.
TEST(IncidentSchema, IncidentsApiDeclaresItsTwentyFourUnaryCallsInOrder)
{
    struct Call
    {
        const char* name;
        const char* request;
        const char* reply;
    };
    const Call calls[] = {
        {"ListIncidents", "ListIncidentsRequest", "ListIncidentsResponse"},
        {"GetIncidentDetails", "GetIncidentDetailsRequest", "GetIncidentDetailsResponse"},
        {"CreateIncident", "CreateIncidentRequest", "CreateIncidentResponse"},
        {"PatchIncident", "PatchIncidentRequest", "PatchIncidentResponse"},
        {"DeleteIncident", "DeleteIncidentRequest", "DeleteIncidentResponse"},
        {"ChangeIncidentStatus", "ChangeIncidentStatusRequest", "ChangeIncidentStatusResponse"},
        {"ChangeIncidentStatusAndAssignee", "ChangeIncidentStatusAndAssigneeRequest", "ChangeIncidentStatusResponse"},
        {"CreateIncidentComment", "CreateIncidentCommentRequest", "CreateIncidentCommentResponse"},
        {"UpdateIncidentComment", "UpdateIncidentCommentRequest", "UpdateIncidentCommentResponse"},
        {"DeleteIncidentComment", "DeleteIncidentCommentRequest", "DeleteIncidentCommentResponse"},
        {"PinIncidentComment", "PinIncidentCommentRequest", "PinIncidentCommentResponse"},
        {"StoreIncidentGraph", "StoreIncidentGraphRequest", "StoreIncidentGraphResponse"},
        {"SetIncidentsTags", "SetIncidentsTagsRequest", "SetIncidentsTagsResponse"},
        {"UpdateIncidentTags", "UpdateIncidentTagsRequest", "UpdateIncidentTagsResponse"},
        {"RemoveTag", "RemoveTagRequest", "RemoveTagResponse"},
        {"ListTags", "ListTagsRequest", "ListTagsResponse"},
        {"ListAssignedTags", "ListAssignedTagsRequest", "ListAssignedTagsResponse"},
        {"GetDashboard", "GetDashboardRequest", "GetDashboardResponse"},
        {"GetIncidentStatistics", "GetIncidentStatisticsRequest", "GetIncidentStatisticsResponse"},
        {"RemediateIncident", "RemediationRequest", "RemediationResponse"},
        {"ImportIncident", "ImportIncidentRequest", "ImportIncidentResponse"},
        {"GetIncidentsTenantTree", "GetIncidentsTenantTreeRequest", "GetIncidentsTenantTreeResponse"},
        {"ListIncidentsRelations", "ListIncidentsRelationsRequest", "ListIncidentsRelationsResponse"},
        {"ListIncidentsAssignees", "ListIncidentsAssigneesRequest", "ListIncidentsAssigneesResponse"},
    };
    const auto* service = DescriptorPool::generated_pool()->FindServiceByName(kIm + ".IncidentsApi");
    ASSERT_NE(service, nullptr);
    // The name in the generated gRPC class and the one in the descriptor must agree, as the class
    // is what callers use and the descriptor is what this test reads.
    EXPECT_EQ(std::string(im::IncidentsApi::service_full_name()), service->full_name());
    // Must stay a stopping check: the loop uses the method's index on the table, and a 25th method
    // would read past its 24 rows.
    ASSERT_EQ(service->method_count(), 24);
    std::set<std::string> replies;
    for (int i = 0; i < service->method_count(); ++i)
    {
        const auto* method = service->method(i);
        const Call& want = calls[i];
        EXPECT_EQ(method->name(), want.name) << i;
        EXPECT_EQ(method->input_type()->full_name(), kIm + "." + want.request) << want.name;
        EXPECT_EQ(method->output_type()->full_name(), kIm + "." + want.reply) << want.name;
        // A call is unary when neither side streams, so both flags have to be false.
        EXPECT_FALSE(method->client_streaming()) << want.name;
        EXPECT_FALSE(method->server_streaming()) << want.name;
        // Options of size zero mean that no option at all is set on the method, whether
        // deprecation, an HTTP mapping or a custom one.
        EXPECT_EQ(method->options().ByteSizeLong(), 0u) << want.name;
        // This is the path a gRPC client sends for the call, a slash, the full service name, a
        // slash and the method name. The expected side is written out in full so that a renamed
        // package shows up here.
        EXPECT_EQ("/" + service->full_name() + "/" + method->name(),
                  "/Taliso.Common.Microservices.IncidentManagement.IncidentsApi/" + std::string(want.name));
        replies.insert(method->output_type()->full_name());
    }
    // There are 24 calls but 23 reply types, because ChangeIncidentStatus and
    // ChangeIncidentStatusAndAssignee both answer with ChangeIncidentStatusResponse.
    EXPECT_EQ(replies.size(), 23u);
}

// Collects the marked fields, messages and oneofs of all six files into sets and compares each set
// whole. An unexpected extra entry therefore fails as surely as a missing one, while the order of
// declaration plays no part.
TEST(IncidentSchema, PresenceDeprecationOneofsAndJsonNamesAcrossTheFiles)
{
    std::set<std::string> explicitFields;
    std::set<std::string> deprecatedFields;
    std::set<std::string> deprecatedMessages;
    std::set<std::string> oneofs;
    std::set<std::string> declaredJsonNames;
    for (const Descriptor* message : incidentMessages())
    {
        const std::string name = shortName(message->full_name());
        if (message->options().deprecated())
            deprecatedMessages.insert(name);
        for (int i = 0; i < message->field_count(); ++i)
        {
            const auto* field = message->field(i);
            // Asks for the written keyword and not for presence in general: message fields and
            // oneof members have presence without it and would otherwise fill the set.
            if (field->has_optional_keyword())
                explicitFields.insert(name + "." + field->name());
            if (field->options().deprecated())
                deprecatedFields.insert(name + "." + field->name());
            // True only where the schema spells out a json_name; the name derived by default does
            // not count.
            if (field->has_json_name())
                declaredJsonNames.insert(name + "." + field->name());
        }
        for (int i = 0; i < message->oneof_decl_count(); ++i)
        {
            const auto* oneof = message->oneof_decl(i);
            // The compiler wraps each proto3 optional field in a oneof of its own. Without this
            // skip, every entry of explicitFields would also turn up as a oneof with one member.
            if (oneof->is_synthetic())
                continue;
            // Builds one line per oneof from the message, the oneof and its field numbers in
            // declaration order, for example "IncidentObject.object: 1 2 3 4 6 7". A renumbered
            // member changes the line even if its name stays, and the number is what goes on the
            // wire.
            std::string members = name + "." + oneof->name() + ":";
            for (int j = 0; j < oneof->field_count(); ++j)
                members += " " + std::to_string(oneof->field(j)->number());
            oneofs.insert(members);
        }
    }
    // These fields tell "not set" from "set to zero or empty". Dropping the keyword from one would
    // lose that difference, which the merging test below shows with indicator_count.
    EXPECT_EQ(explicitFields,
              (std::set<std::string>{"Incident.indicator_count",
                                     "Incident.device_count",
                                     "Incident.process_count",
                                     "Incident.module_count",
                                     "Incident.user_count",
                                     "ECSIndicatorData.ProcessTreeNodeExtras.start",
                                     "ECSIndicatorData.ProcessTreeNodeExtras.severity",
                                     "DashboardFilter.time_from",
                                     "DashboardFilter.show_in_vqc",
                                     "DashboardFilter.tenant_id",
                                     "DashboardFilter.top_items_count",
                                     "DashboardFilter.time_to",
                                     "PatchIncidentRequest.new_assignee_id",
                                     "PatchIncidentRequest.new_name",
                                     "PatchIncidentRequest.new_severity",
                                     "PatchIncidentRequest.new_severity_if_higher",
                                     "PatchIncidentRequest.new_description",
                                     "PatchIncidentRequest.new_recommended_steps",
                                     "PatchIncidentRequest.new_tags",
                                     "PatchIncidentRequest.new_ai_generated_name",
                                     "PatchIncidentRequest.new_ai_generated_description",
                                     "PatchIncidentRequest.IndicatorDetails.new_ai_generated_description",
                                     "CreateIncidentRequest.id",
                                     "ModuleAction.device_id",
                                     "UserAction.new_password",
                                     "RemediationAction.confidence_score"}));
    EXPECT_EQ(
        deprecatedFields,
        (std::set<std::string>{"IncidentObject.indicator_id", "ProcessData.Details.trigger_event",
                               "IndicatorData.ip_address", "IndicatorData.hash", "IndicatorData.raw_event",
                               "IndicatorData.object_type_resource_id", "ChangeIncidentStatusRequest.incident_ids",
                               "ChangeIncidentStatusRequest.cancel", "ChangeIncidentStatusRequest.Close.false_positive",
                               "SetIncidentsTagsRequest.incident_ids", "MalwareIndicator.action"}));
    EXPECT_EQ(deprecatedMessages, (std::set<std::string>{"ChangeIncidentStatusRequest.Cancel"}));
    EXPECT_EQ(oneofs, (std::set<std::string>{
                          "IncidentObject.object: 1 2 3 4 6 7",
                          "IncidentObjectData.object: 1 2 3 4 5 6",
                          "DashboardReport.value: 10 11 12 13 14 15 16 17 18 19",
                          "IncidentFilter.FilterValue.value: 1 2 3 4",
                          "IncidentActivityDetail.action: 1 2 3 4 5 6 7 8 9 10 11",
                          "ChangeIncidentStatusRequest.change: 10 11 12 13 14 15",
                          "ChangeIncidentStatusAndAssigneeRequest.action: 10 11 12 13",
                          "Indicator.indicator: 4 5 6 7 8 9",
                          "RemediationAction.action: 10 20 30 40",
                      }));
    // With no declared names, the JSON keys further down can come only from the default
    // conversion.
    EXPECT_TRUE(declaredJsonNames.empty());

    const DescriptorPool& pool = *DescriptorPool::generated_pool();
    // Deprecation of an enum value is kept in the value's own options, not in those of the enum,
    // so the lookup goes through the enum to the value. Both names must be declared ones.
    const auto deprecatedValue = [&](const std::string& enumName, const std::string& value) {
        return pool.FindEnumTypeByName(kIm + "." + enumName)->FindValueByName(value)->options().deprecated();
    };
    EXPECT_TRUE(deprecatedValue("AuthorType", "AUTHOR_TYPE_EDR"));
    EXPECT_TRUE(deprecatedValue("IncidentCloseReason", "INCIDENT_CLOSED_RESPONDED"));
    EXPECT_TRUE(deprecatedValue("IncidentCloseReason", "INCIDENT_CLOSED_CANCELLED"));
    // The counterexample: a live value of the same enum shows that the lookup does not simply
    // answer true for all of them.
    EXPECT_FALSE(deprecatedValue("IncidentCloseReason", "INCIDENT_CLOSED_SUSPICIOUS"));

    // The JSON form takes the default lowerCamelCase names; names already in that case stay as they are.
    im::Incident incident;
    // The conversion drops each underscore and raises the letter after it, so is_qol becomes isQol
    // and assigned_to becomes assignedTo.
    incident.mutable_assigned_to()->set_is_qol(true);
    incident.mutable_time_last_updated()->set_seconds(1);
    im::IncidentComment comment;
    comment.set_is_closing_comment(true);
    im::DashboardReport::IncidentsByStatusReport::Item item;
    // The accessor is all lower case because C++ accessors lower the field's name; the JSON key
    // keeps the schema's own spelling, closeReason. The enum is printed by its value name, not its
    // number.
    item.set_closereason(im::INCIDENT_CLOSED_RESOLVED);
    im::IndicatorOverview overview;
    // Expected below as a bare 2. A 64-bit integer would be printed in quotes, so the check also
    // notices such a change of type.
    overview.set_resolvedoccurrences(2);
    // The four messages are printed one after another into one text, and each expected piece is
    // then searched for in it. Key order does not matter, but the pieces rely on the printer's
    // default of adding no white space.
    std::string json;
    for (const google::protobuf::Message* message :
         std::initializer_list<const google::protobuf::Message*>{&incident, &comment, &item, &overview})
    {
        std::string one;
        ASSERT_TRUE(google::protobuf::util::MessageToJsonString(*message, &one).ok());
        json += one;
    }
    for (const char* key :
         {"\"assignedTo\":{\"isQol\":true}", "\"timeLastUpdated\":\"1970-01-01T00:00:01Z\"",
          "\"isClosingComment\":true", "\"closeReason\":\"INCIDENT_CLOSED_RESOLVED\"", "\"resolvedOccurrences\":2"})
        EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;
}

TEST(IncidentSchema, WireVectorsOfBothTablesEncodeAndDecodeThroughTheGeneratedClasses)
{
    // The results are held to lower bounds, not exact values: 61 passes the first check and 60
    // does not, while the second table needs at least 1.
    EXPECT_GT(vqtest::checkWireVectorTable(VQ_SOURCE_DIR "/tests/proto/schemas/incident_vectors.txt"), 60);
    EXPECT_GT(vqtest::checkWireVectorTable(VQ_SOURCE_DIR "/tests/proto/schemas/ecs_vectors.txt"), 0);
}

TEST(IncidentSchema, MergingCopiesSetCountsButNotZeroImplicitFields)
{
    // The two fields differ in presence. severity has none, so a zero value in the source counts
    // as not set and HIGH stays. indicator_count is optional, so its zero counts as set and
    // replaces the 5.
    im::Incident target;
    target.set_severity(im::INCIDENT_SEVERITY_HIGH);
    target.set_indicator_count(5);
    im::Incident source;
    source.set_severity(im::INCIDENT_SEVERITY_UNSPECIFIED);
    source.set_indicator_count(0);
    target.MergeFrom(source);
    EXPECT_EQ(target.severity(), im::INCIDENT_SEVERITY_HIGH);
    ASSERT_TRUE(target.has_indicator_count());
    EXPECT_EQ(target.indicator_count(), 0u);
    EXPECT_FALSE(target.has_device_count());

    im::Incident decoded;
    // 0x68 is 13 * 8 + 0, field 13 as a varint, followed by the value 0. The length is passed
    // because the text holds a zero byte; without it the string would end after the tag and the
    // parse would fail.
    ASSERT_TRUE(decoded.ParseFromString(std::string("\x68\x00", 2)));
    EXPECT_TRUE(decoded.has_indicator_count());
    EXPECT_FALSE(decoded.has_module_count());
}

TEST(IncidentSchema, OneofKeepsTheLastMemberReadAndMergesARepeatedOne)
{
    im::IncidentObject object;
    // Choosing module_hash clears device_id, whose getter then returns the empty default. Only
    // object_case() tells which member is set.
    object.set_device_id("d");
    object.mutable_module_hash();
    EXPECT_EQ(object.object_case(), im::IncidentObject::kModuleHash);
    EXPECT_TRUE(object.device_id().empty());

    // device_id (2), then module_hash (4): the member read last wins.
    im::IncidentObject decoded;
    // 0x12 is 2 * 8 + 2, field 2 with a length, here one byte "d"; 0x22 is field 4 with length 0.
    // The literal is split before the "d" because a hex escape would otherwise take that letter as
    // another digit.
    ASSERT_TRUE(decoded.ParseFromString(std::string("\x12\x01"
                                                    "d"
                                                    "\x22\x00",
                                                    5)));
    EXPECT_EQ(decoded.object_case(), im::IncidentObject::kModuleHash);
    // process (3) twice: the second merges into the first.
    ASSERT_TRUE(decoded.ParseFromString(std::string("\x1A\x03\x0A\x01"
                                                    "a"
                                                    "\x1A\x04\x12\x02\x0A\x00",
                                                    11)));
    // ParseFromString clears the object first, so the module hash read before has no part in this
    // result.
    ASSERT_EQ(decoded.object_case(), im::IncidentObject::kProcess);
    // The first process carries only field 1, "a", and the second only field 2. Both values being
    // there proves a merge, since a replacement would have lost the device id.
    EXPECT_EQ(decoded.process().device_id(), "a");
    EXPECT_TRUE(decoded.process().has_process_id());

    // Field 16 of a report is the active incidents' report, never the one of number 10 of the same type; a member
    // number the schema lacks leaves no member set and is written back.
    im::DashboardReport report;
    // Numbers from 16 up need a two-byte tag: 0x82 0x01 is 2 + 1 * 128 = 130, which is 16 * 8 + 2.
    // The length 0 that follows is an empty report, and that is enough to select the member.
    ASSERT_TRUE(report.ParseFromString(std::string("\x82\x01\x00", 3)));
    EXPECT_EQ(report.value_case(), im::DashboardReport::kActiveIncidentsBySeverityReport);
    // 0xA2 0x01 is 162 = 20 * 8 + 2, field 20, just past the last member, 19. The field is kept as
    // unknown, and the report chosen by the previous parse is cleared.
    ASSERT_TRUE(report.ParseFromString(std::string("\xA2\x01\x00", 3)));
    EXPECT_EQ(report.value_case(), im::DashboardReport::VALUE_NOT_SET);
    EXPECT_EQ(incidentHex(report), "A2 01 00");

    im::ChangeIncidentStatusAndAssigneeRequest change;
    // 0x62 is 12 * 8 + 2, field 12 with no content. An empty message still selects its action, so
    // the member's number alone carries the request.
    ASSERT_TRUE(change.ParseFromString(std::string("\x62\x00", 2)));
    EXPECT_TRUE(change.has_start_progress());
}

TEST(IncidentSchema, UnknownFieldsAndOpenEnumsSurviveAndPackedListsReadBothForms)
{
    // Field 8 of an incident (not declared) before field 1: written back after the declared ones.
    im::Incident incident;
    // 0x40 is 8 * 8 + 0, field 8 as a varint with the value 1; 0x0A 0x01 is field 1 with the
    // single byte "i", which is 69 in the expected text.
    ASSERT_TRUE(incident.ParseFromString(std::string("\x40\x01\x0A\x01"
                                                     "i",
                                                     5)));
    EXPECT_EQ(incidentHex(incident), "0A 01 69 40 01");

    // A close reason and a sign type the enums do not declare stay those numbers.
    im::ChangeIncidentStatusRequest::Close close;
    // 0x18 is field 3 as a varint. A proto3 enum is open, so the 9 is stored in the field itself
    // and the cast reads it back; code that switches over close reasons must expect undeclared
    // numbers.
    ASSERT_TRUE(close.ParseFromString(std::string("\x18\x09", 2)));
    EXPECT_EQ(static_cast<int>(close.close_reason()), 9);
    EXPECT_EQ(incidentHex(close), "18 09");

    // The same list in its two wire forms: 0x12 is field 2 as one block of two bytes, 0 and 2,
    // while 0x10 is field 2 as a single varint, repeated for each element. Readers must accept
    // both.
    im::GetDashboardRequest packed;
    ASSERT_TRUE(packed.ParseFromString(std::string("\x12\x02\x00\x02", 4)));
    im::GetDashboardRequest unpacked;
    ASSERT_TRUE(unpacked.ParseFromString(std::string("\x10\x00\x10\x02", 4)));
    ASSERT_EQ(unpacked.report_types_size(), 2);
    // The zero element survives, because each element of a repeated field counts, unlike a plain
    // field that holds zero.
    EXPECT_EQ(unpacked.report_types(0), im::INCIDENTS_BY_SEVERITY);
    EXPECT_EQ(unpacked.report_types(1), im::INCIDENTS_BY_AUTHOR);
    // Whichever form was read, both messages are written in the same one, so the bytes of a list
    // can change when it is read and written again.
    EXPECT_EQ(incidentHex(unpacked), incidentHex(packed));

    // A reply the schema knows nothing of still decodes.
    im::PatchIncidentResponse reply;
    EXPECT_TRUE(reply.ParseFromString(std::string("\x0A\x01x", 3)));
    EXPECT_EQ(incidentHex(reply), "0A 01 78");
}

TEST(IncidentSchema, TextThatIsNotUtf8FailsTheWholeMessageButBytesDoNot)
{
    im::CreateIncidentRequest request;
    // The byte 0xFF never occurs in UTF-8. It is put two messages deep to show that one bad string
    // inside fails the parse of the whole request.
    request.add_incident_objects_data()->mutable_indicator_data()->set_user("user\xFF");
    const std::string bytes = request.SerializeAsString();  // written as it is, only reported
    EXPECT_FALSE(bytes.empty());
    im::CreateIncidentRequest read;
    EXPECT_FALSE(read.ParseFromString(bytes));

    im::RemoveTagRequest tag;
    // The same refusal for a string at the top level: field 1, one byte long, holding 0xFF.
    EXPECT_FALSE(tag.ParseFromString(std::string("\x0A\x01\xFF", 3)));

    Taliso::Common::Microservices::DetectionsAndResponse::RuleBasedIndicator rule;
    // 0x3A is 7 * 8 + 2, field 7. The wire form is that of a string, but the schema declares
    // bytes, so no UTF-8 check applies. Changing the field's type to string would make such input
    // fail.
    ASSERT_TRUE(rule.ParseFromString(std::string("\x3A\x01\xFF", 3)));
    EXPECT_EQ(rule.rule_guid(), "\xFF");
}

TEST(IncidentSchema, RefusedPatchCarriesItsCodeInTheCallsErrorDetails)
{
    // The details carry the code and message of the call once more, next to the packed error.
    // SetErrorDetails takes the status code from here, as the check on error_code() shows.
    google::rpc::Status details;
    details.set_code(grpc::StatusCode::FAILED_PRECONDITION);
    details.set_message("closed");
    im::PatchIncidentError error;
    error.set_code(im::PatchIncidentError::CODE_CLOSED_INCIDENT);
    // PackFrom stores the serialized error together with a type URL made of the default prefix and
    // the full message name. Renaming the message or its package changes that URL, and readers
    // that look for the old name no longer find it.
    details.add_details()->PackFrom(error);
    EXPECT_EQ(details.details(0).type_url(),
              "type.googleapis.com/Taliso.Common.Microservices.IncidentManagement.PatchIncidentError");
    grpc::Status status;
    ASSERT_TRUE(grpc::SetErrorDetails(details, &status).ok());
    EXPECT_EQ(status.error_code(), grpc::StatusCode::FAILED_PRECONDITION);

    google::rpc::Status read;
    // Parses the binary details of the status back into a message. The single byte 0xFF at the end
    // of this test is an unfinished varint, so there the parse fails and the result is not ok.
    ASSERT_TRUE(grpc::ExtractErrorDetails(status, &read).ok());
    ASSERT_EQ(read.details_size(), 1);
    im::PatchIncidentError readError;
    // UnpackTo compares the type name in the URL with the target's and returns false when they
    // differ, so a caller can try one error type after another.
    ASSERT_TRUE(read.details(0).UnpackTo(&readError));
    EXPECT_EQ(readError.code(), im::PatchIncidentError::CODE_CLOSED_INCIDENT);
    // Bytes that are no status are refused, not read as an empty one.
    EXPECT_FALSE(
        grpc::ExtractErrorDetails(grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "x", "\xFF"), &read).ok());
}

}  // namespace
