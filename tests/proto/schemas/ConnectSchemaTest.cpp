// The cloud connect schemas as the generated pool holds them before main: every one of the program's own
// schema files with its message count, the nine connect services with their 41 calls and HTTP bindings, the
// field behaviours, reserved numbers and names, and the wire vectors of their table.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/util/json_util.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WireVectorTable.h"
#include "google/api/annotations.pb.h"
#include "google/api/field_behavior.pb.h"
#include "quillet/incident_management/v2/types.pb.h"
#include "quillet/os_integration/v1/types.pb.h"
#include "quillet/security_management/v1/types.pb.h"
#include "services/connect/korvan_connect_quillet_envelope.pb.h"

namespace
{

using google::protobuf::DescriptorPool;

// The count is the message itself plus everything nested below it at any depth: a message with two
// nested types, one of which holds another, gives 1 + 1 + (1 + 1) = 4. The entry type that
// protobuf makes for a map field is a nested type too, so adding a map field raises the count by
// one.
int connectMessageCount(const google::protobuf::Descriptor& message)
{
    int count = 1;
    for (int i = 0; i < message.nested_type_count(); ++i)
        count += connectMessageCount(*message.nested_type(i));
    return count;
}

// Turns the google.api.http option of a method into one line of text that the table of calls can
// hold as a plain string. A post rule for /v2/edr-rules with body * becomes "POST /v2/edr-rules
// body *". Only the main pattern and the body are rendered; additional_bindings are not looked at.
std::string connectBinding(const google::protobuf::MethodDescriptor& method)
{
    // Presence has to be asked first: GetExtension on a method without the option returns an empty
    // default rule, which would come out as "other" instead of "none".
    if (!method.options().HasExtension(google::api::http))
        return "none";
    const google::api::HttpRule& rule = method.options().GetExtension(google::api::http);
    std::string text;
    switch (rule.pattern_case())
    {
    case google::api::HttpRule::kGet:
        text = "GET " + rule.get();
        break;
    case google::api::HttpRule::kPost:
        text = "POST " + rule.post();
        break;
    case google::api::HttpRule::kDelete:
        // The accessor ends in an underscore because delete is a C++ keyword.
        text = "DELETE " + rule.delete_();
        break;
    // A put, patch or custom pattern, and a rule with no pattern at all, end here. No row of the
    // table expects "other", so such a binding fails the comparison and its text shows which kind
    // of mismatch it is.
    default:
        text = "other";
    }
    // The suffix appears only when the rule names a body, so a POST that lost its body no longer
    // matches its row, and neither does a GET that gained one.
    return rule.body().empty() ? text : text + " body " + rule.body();
}

}  // namespace

// Walks from the table to the pool and not the other way round, so a new schema file goes
// unnoticed here until it gets a row of its own.
TEST(ConnectSchema, EveryOwnSchemaFileIsInThePoolWithItsMessageTypes)
{
    // Each path must be spelled exactly as the file was registered, since the lookup is by that
    // name. The number covers nested messages as well as top-level ones. Zero is a valid count:
    // the inner loop then does not run and the file only has to be found.
    const std::pair<const char*, int> files[] = {
        {"quillet/incident_management/v2/types.proto", 18},
        {"quillet/incident_management/v2/edr_rule_exclusions.proto", 14},
        {"quillet/application_management/v1/executables.proto", 12},
        {"quillet/incident_management/v1/detections.proto", 6},
        {"quillet/incident_management/v2/detection_groups.proto", 8},
        {"quillet/incident_management/v2/detections.proto", 10},
        {"quillet/incident_management/v2/edr_rules.proto", 14},
        {"quillet/os_integration/v1/processes.proto", 8},
        {"quillet/incident_management/v1/types.proto", 5},
        {"quillet/application_management/v1/types.proto", 9},
        {"quillet/os_integration/v1/types.proto", 5},
        {"quillet/application_management/v1/applications.proto", 8},
        {"quillet/security_management/v1/types.proto", 8},
        {"quillet/well_known_types/v1/severity_level.proto", 0},
        {"services/connect/korvan_connect_quillet_envelope.proto", 2},
        {"rule_management/v1beta/ruleset_current_state_service.proto", 10},
        {"blocked_entities/executables/v1/state_service.proto", 4},
        {"blocked_entities/executables/v1/types.proto", 8},
        {"blocked_entities/executables/v1/migration_service.proto", 3},
        {"blocked_entities/executables/v1/executables.proto", 17},
        {"rule_management/v1beta/migration_service.proto", 12},
        {"blocked_entities/executables/v1/remediation_service.proto", 2},
        {"vq_legacy_proxy/migration_orchestrator/v1beta/migration.proto", 3},
        {"vq_legacy_proxy/migration_orchestrator/v1beta/migration_service.proto", 6},
        {"rule_management/v1beta/rule.proto", 10},
        {"rule_management/v1beta/rule_validation.proto", 12},
        {"rule_management/v1beta/common.proto", 2},
        {"blocked_entities/executables/v1/mixed_types.proto", 5},
        {"Microservices/IncidentManagement/incidents_common.proto", 31},
        {"Microservices/IncidentManagement/incidents_dashboard.proto", 20},
        {"Microservices/IncidentManagement/incidents_api.proto", 85},
        {"Microservices/DetectionsAndResponse/common.proto", 4},
        {"Microservices/Common/detection_common.proto", 12},
        {"Microservices/TovraApi/audit_common.proto", 4},
        {"Microservices/TovraApi/zuvi_api.proto", 76},
        {"Microservices/DetectionsAndResponse/indicators.proto", 9},
        {"Microservices/IncidentManagement/remediation.proto", 7},
    };
    // The generated pool knows the schema files whose generated code is linked into this binary,
    // so a file left out of the link shows up as a null lookup below.
    const DescriptorPool& pool = *DescriptorPool::generated_pool();
    for (const auto& [path, messages] : files)
    {
        const auto* file = pool.FindFileByName(path);
        // The pointer is used right after, so a missing file ends the test at once and the later
        // rows stay unchecked. A wrong count further down only records a failure and the loop goes
        // on.
        ASSERT_NE(file, nullptr) << path;
        int count = 0;
        for (int i = 0; i < file->message_type_count(); ++i)
        {
            // message_type lists top-level messages only; the nested ones enter the sum through
            // the recursion. The lookup by full name likewise runs for the top-level ones, and
            // comparing pointers is enough because a pool holds one descriptor for each type.
            count += connectMessageCount(*file->message_type(i));
            // Every message can be found by its full name, which is what the envelope's type URLs carry.
            EXPECT_EQ(pool.FindMessageTypeByName(file->message_type(i)->full_name()), file->message_type(i));
        }
        EXPECT_EQ(count, messages) << path;
    }
}

TEST(ConnectSchema, TheNineConnectServicesDeclareTheirFortyOneCallsWithTheirBindings)
{
    // One expected call: the path in the "/package.Service/Method" form that gRPC sends, and the
    // binding in the text form of connectBinding.
    struct Call
    {
        const char* path;
        const char* binding;
    };
    // The order of the rows is part of the test. Rows of one service must stand together and
    // follow the order in which the schema declares its methods, because the loop pairs them with
    // method indexes and not by name. A new method therefore needs its row at the same position.
    const Call calls[] = {
        {"/korvan.quillet.os_integration.v1.Processes/GetProcessAncestry", "GET /v1/processes/{process_uuid}/ancestry"},
        {"/korvan.quillet.os_integration.v1.Processes/GetProcessTree", "GET /v1/processes:getProcessTree"},
        {"/korvan.quillet.os_integration.v1.Processes/KillProcessByPid", "POST /v1/processes:killProcessByPid body *"},
        {"/korvan.quillet.os_integration.v1.Processes/ListProcesses", "GET /v1/processes"},
        {"/korvan.quillet.incident_management.v1.Detections/GetDetection", "GET /v1/detections/{detection_uuid}"},
        {"/korvan.quillet.incident_management.v1.Detections/ListDetections", "GET /v1/detections"},
        {"/korvan.quillet.incident_management.v1.Detections/ListDetectionsDelta", "GET /v1/detections:listDelta"},
        {"/korvan.quillet.incident_management.v2.Detections/BatchGetDetections", "POST /v2/detections:batchGet body *"},
        {"/korvan.quillet.incident_management.v2.Detections/GetDetection", "GET /v2/detections/{detection_uuid}"},
        {"/korvan.quillet.incident_management.v2.Detections/ListDetections", "GET /v2/detections"},
        {"/korvan.quillet.incident_management.v2.Detections/ListDetectionsDelta", "GET /v2/detections:listDelta"},
        {"/korvan.quillet.incident_management.v2.Detections/ResolveDetection",
         "POST /v2/detections/{detection_uuid}:resolve body *"},
        {"/korvan.quillet.incident_management.v2.DetectionGroups/GetDetectionGroup",
         "GET /v2/detection-groups/{detection_group_uuid}"},
        {"/korvan.quillet.incident_management.v2.DetectionGroups/ListDetectionGroups", "GET /v2/detection-groups"},
        {"/korvan.quillet.incident_management.v2.DetectionGroups/ResolveDetectionGroup",
         "POST /v2/detection-groups/{detection_group_uuid}:resolve body *"},
        {"/korvan.quillet.incident_management.v2.DetectionGroups/SearchDetectionGroups",
         "POST /v2/detection-groups:search body *"},
        {"/korvan.quillet.incident_management.v2.EdrRules/CreateEdrRule", "POST /v2/edr-rules body *"},
        {"/korvan.quillet.incident_management.v2.EdrRules/DeleteEdrRule", "DELETE /v2/edr-rules/{rule_uuid}"},
        {"/korvan.quillet.incident_management.v2.EdrRules/DisableEdrRule",
         "POST /v2/edr-rules/{rule_uuid}:disable body *"},
        {"/korvan.quillet.incident_management.v2.EdrRules/EnableEdrRule",
         "POST /v2/edr-rules/{rule_uuid}:enable body *"},
        {"/korvan.quillet.incident_management.v2.EdrRules/GetEdrRule", "GET /v2/edr-rules/{rule_uuid}"},
        {"/korvan.quillet.incident_management.v2.EdrRules/ListEdrRules", "GET /v2/edr-rules"},
        {"/korvan.quillet.incident_management.v2.EdrRules/UpdateEdrRuleDefinition",
         "POST /v2/edr-rules/{rule_uuid}:updateDefinition body *"},
        {"/korvan.quillet.incident_management.v2.EdrRuleExclusions/CreateEdrRuleExclusion",
         "POST /v2/edr-rule-exclusions body *"},
        {"/korvan.quillet.incident_management.v2.EdrRuleExclusions/DeleteEdrRuleExclusion",
         "DELETE /v2/edr-rule-exclusions/{exclusion_uuid}"},
        {"/korvan.quillet.incident_management.v2.EdrRuleExclusions/DisableEdrRuleExclusion",
         "POST /v2/edr-rule-exclusions/{exclusion_uuid}:disable body *"},
        {"/korvan.quillet.incident_management.v2.EdrRuleExclusions/EnableEdrRuleExclusion",
         "POST /v2/edr-rule-exclusions/{exclusion_uuid}:enable body *"},
        {"/korvan.quillet.incident_management.v2.EdrRuleExclusions/GetEdrRuleExclusion",
         "GET /v2/edr-rule-exclusions/{exclusion_uuid}"},
        {"/korvan.quillet.incident_management.v2.EdrRuleExclusions/ListEdrRuleExclusions",
         "GET /v2/edr-rule-exclusions"},
        {"/korvan.quillet.incident_management.v2.EdrRuleExclusions/UpdateEdrRuleExclusionDefinition",
         "POST /v2/edr-rule-exclusions/{exclusion_uuid}:updateDefinition body *"},
        {"/korvan.quillet.application_management.v1.Applications/GetApplication",
         "GET /v1/applications/{application_uuid}"},
        {"/korvan.quillet.application_management.v1.Applications/GetApplicationInfoByPath",
         "GET /v1/applications:getApplicationInfoByPath"},
        {"/korvan.quillet.application_management.v1.Applications/ListApplications", "GET /v1/applications"},
        {"/korvan.quillet.application_management.v1.Applications/ListApplicationSignersByPath",
         "GET /v1/applications:listSignersByPath"},
        {"/korvan.quillet.application_management.v1.Executables/BlockExecutable",
         "POST /v1/executables/{executable_uuid}:block body *"},
        {"/korvan.quillet.application_management.v1.Executables/BlockExecutableByHash",
         "POST /v1/executables:blockExecutableByHash body *"},
        {"/korvan.quillet.application_management.v1.Executables/GetExecutable",
         "GET /v1/executables/{executable_uuid}"},
        {"/korvan.quillet.application_management.v1.Executables/ListExecutables", "GET /v1/executables"},
        {"/korvan.quillet.application_management.v1.Executables/UnblockExecutable",
         "POST /v1/executables/{executable_uuid}:unblock body *"},
        {"/korvan.quillet.application_management.v1.Executables/UnblockExecutableByHash",
         "POST /v1/executables:unblockExecutableByHash body *"},
        {"/korvan.connect.common.Transmission/SendServiceRequest", "none"},
    };
    const DescriptorPool& pool = *DescriptorPool::generated_pool();
    std::vector<std::string> services;
    std::size_t next = 0;
    for (const Call& call : calls)
    {
        const std::string path = call.path;
        // Cuts the service out between the leading slash and the last one: for "/a.B/C" the last
        // slash is at index 4, so substr(1, 3) gives "a.B", the full name that the pool looks up.
        const std::string service = path.substr(1, path.rfind('/') - 1);
        // A change of name starts the next service, whose methods count from zero again. If the
        // rows of a service were split up, it would be pushed twice and the total of nine at the
        // end would not hold.
        if (services.empty() || services.back() != service)
        {
            services.push_back(service);
            next = 0;
        }
        const auto* descriptor = pool.FindServiceByName(service);
        ASSERT_NE(descriptor, nullptr) << service;
        // method() needs an index within range, so a service with more rows than methods must stop
        // here, before the access. The opposite case, more methods than rows, is caught by the
        // count after the loop.
        ASSERT_LT(static_cast<int>(next), descriptor->method_count()) << path;
        const auto* method = descriptor->method(static_cast<int>(next++));
        // The row fixes the position and the descriptor supplies the name, so this one comparison
        // checks both the method's name and its place in the declaration order.
        EXPECT_EQ("/" + service + "/" + method->name(), path);
        // Every call of the table is unary: one request and one reply, with a stream on neither
        // side.
        EXPECT_FALSE(method->client_streaming() || method->server_streaming()) << path;
        EXPECT_EQ(connectBinding(*method), call.binding) << path;
        // Request messages are named after their method, as GetEdrRule takes GetEdrRuleRequest.
        // The one exception is SendServiceRequest, whose message is ServiceRequest and not
        // SendServiceRequestRequest.
        const std::string expectedRequest =
            method->name() == "SendServiceRequest" ? "ServiceRequest" : method->name() + "Request";
        EXPECT_EQ(method->input_type()->name(), expectedRequest);
        // The short name alone could match a message of another package, for instance the v1
        // GetDetectionRequest in place of the v2 one, so the package is compared with that of the
        // service.
        EXPECT_EQ(method->input_type()->file()->package(), descriptor->file()->package());
        // A size of zero means that no service option is set. Options that this binary does not
        // know would count too, as they are kept as unknown fields and serialized.
        EXPECT_EQ(descriptor->options().ByteSizeLong(), 0u) << service;
    }
    EXPECT_EQ(services.size(), 9u);
    // The loop above proved that each row is a method; this proves that no method lacks a row.
    // EdrRules has seven rows, so its method_count must be 7. The lookups cannot be null here,
    // since a service that was not found has already ended the test.
    for (const std::string& service : services)
        EXPECT_EQ(pool.FindServiceByName(service)->method_count(),
                  static_cast<int>(std::count_if(
                      std::begin(calls), std::end(calls),
                      [&](const Call& call) { return std::string(call.path).find("/" + service + "/") == 0; })))
            << service;
}

TEST(ConnectSchema, FieldBehavioursReservedNamesAndDeclarationOrderAreThoseOfTheSchema)
{
    const DescriptorPool& pool = *DescriptorPool::generated_pool();
    // Every field that carries a behaviour, with it; the rest of the files carry none.
    std::vector<std::string> marked;
    // The order of the files matters, because the collected list is compared as a whole: the v2
    // entries come first, then the one of v1, then the one of application management. Only
    // top-level messages are visited.
    for (const char* path : {"quillet/incident_management/v2/types.proto", "quillet/incident_management/v1/types.proto",
                             "quillet/application_management/v1/types.proto"})
    {
        const auto* file = pool.FindFileByName(path);
        ASSERT_NE(file, nullptr) << path;
        for (int m = 0; m < file->message_type_count(); ++m)
            for (int f = 0; f < file->message_type(m)->field_count(); ++f)
            {
                // field(f) goes by position in the schema and not by field number, so the
                // collected list follows the declaration order.
                const auto* field = file->message_type(m)->field(f);
                const auto& options = field->options();
                // The behaviour is a repeated option. A field with two behaviours would give two
                // entries, and a field with none gives no entry, which is why unmarked fields do
                // not appear in the list.
                for (int i = 0; i < options.ExtensionSize(google::api::field_behavior); ++i)
                    marked.push_back(
                        field->full_name() + " " +
                        google::api::FieldBehavior_Name(options.GetExtension(google::api::field_behavior, i)));
            }
    }
    const std::string v2 = "korvan.quillet.incident_management.v2.";
    // The full names start with the package, which is what the v2 prefix above stands for. The
    // entries must keep the order of the walk: within EdrRule, uuid comes before author_uuid
    // because the schema declares them so. Moving a marked field in its message needs the same
    // move here.
    const std::vector<std::string> want{v2 + "Detection.severity_level OUTPUT_ONLY",
                                        v2 + "Detection.uuid IDENTIFIER",
                                        v2 + "DetectionGroup.group_size OUTPUT_ONLY",
                                        v2 + "DetectionGroup.severity_level OUTPUT_ONLY",
                                        v2 + "DetectionGroup.uuid OUTPUT_ONLY",
                                        v2 + "Device.uuid OUTPUT_ONLY",
                                        v2 + "EdrRule.display_name OUTPUT_ONLY",
                                        v2 + "EdrRule.severity_level OUTPUT_ONLY",
                                        v2 + "EdrRule.severity_score OUTPUT_ONLY",
                                        v2 + "EdrRule.uuid OUTPUT_ONLY",
                                        v2 + "EdrRule.author_uuid OUTPUT_ONLY",
                                        v2 + "EdrRule.editor_uuid OUTPUT_ONLY",
                                        v2 + "EdrRuleExclusion.display_name OUTPUT_ONLY",
                                        v2 + "EdrRuleExclusion.uuid IDENTIFIER",
                                        v2 + "EdrRuleExclusion.author_uuid OUTPUT_ONLY",
                                        v2 + "EdrRuleExclusion.editor_uuid OUTPUT_ONLY",
                                        v2 + "Executable.uuid IDENTIFIER",
                                        v2 + "Incident.create_time OUTPUT_ONLY",
                                        v2 + "Incident.detection_uuids OUTPUT_ONLY",
                                        v2 + "Incident.device_uuids OUTPUT_ONLY",
                                        v2 + "Incident.resolve_reason OUTPUT_ONLY",
                                        v2 + "Incident.response_duration OUTPUT_ONLY",
                                        v2 + "Incident.status OUTPUT_ONLY",
                                        v2 + "Incident.tags OUTPUT_ONLY",
                                        v2 + "Incident.triage_duration OUTPUT_ONLY",
                                        v2 + "Incident.update_time OUTPUT_ONLY",
                                        v2 + "Incident.uuid IDENTIFIER",
                                        v2 + "IncidentComment.author_uuid OUTPUT_ONLY",
                                        v2 + "IncidentComment.create_time OUTPUT_ONLY",
                                        v2 + "IncidentComment.is_final_comment OUTPUT_ONLY",
                                        v2 + "IncidentComment.update_time OUTPUT_ONLY",
                                        v2 + "IncidentComment.uuid IDENTIFIER",
                                        v2 + "IncidentGraph.etag OUTPUT_ONLY",
                                        v2 + "Process.uuid OUTPUT_ONLY",
                                        v2 + "User.uuid OUTPUT_ONLY",
                                        "korvan.quillet.incident_management.v1.Detection.severity_level OUTPUT_ONLY",
                                        "korvan.quillet.application_management.v1.Executable.last_execute_time "
                                        "OUTPUT_ONLY"};
    // Vector equality takes in length, order and text, so a behaviour that was added, dropped or
    // changed from OUTPUT_ONLY to IDENTIFIER fails here just as a moved field does.
    EXPECT_EQ(marked, want);

    const auto* detection = pool.FindMessageTypeByName(v2 + "Detection");
    ASSERT_NE(detection, nullptr);
    // The first and the last declared field stand for the order of the whole message. The index is
    // again the position in the schema, whatever numbers the fields have.
    EXPECT_EQ(detection->field(0)->name(), "category");
    EXPECT_EQ(detection->field(detection->field_count() - 1)->name(), "uuid");
    // A reserved number or name cannot be given to a new field, as protoc refuses it. That matters
    // because data written with the old meaning of number 2 would otherwise be read as the new
    // field.
    EXPECT_TRUE(detection->IsReservedNumber(2));
    EXPECT_TRUE(detection->IsReservedName("name"));
    const auto* process = pool.FindMessageTypeByName(v2 + "Process");
    // The number and the name are reserved separately in a schema, so both are asked for.
    EXPECT_TRUE(process->IsReservedNumber(35) && process->IsReservedName("pid"));
    const auto* v1 = pool.FindMessageTypeByName("korvan.quillet.incident_management.v1.Detection");
    ASSERT_NE(v1, nullptr);
    // This Detection shares only its short name with the v2 message above and has its own reserved
    // set, here 2, 3 and 50.
    for (int number : {2, 3, 50})
        EXPECT_TRUE(v1->IsReservedNumber(number)) << number;
    EXPECT_TRUE(v1->IsReservedName("version_id"));
    // Deprecated is only a mark: unlike a reserved name, the field still exists, can be found by
    // name and is still read and written.
    EXPECT_TRUE(v1->FindFieldByName("type_name")->options().deprecated());
    const auto* executable = pool.FindMessageTypeByName("korvan.quillet.application_management.v1.Executable");
    ASSERT_NE(executable, nullptr);
    // Four numbers that are no longer free in Executable; the message in the failure text tells
    // which of them lost its reservation.
    for (int number : {2, 34, 57, 58})
        EXPECT_TRUE(executable->IsReservedNumber(number)) << number;
    EXPECT_TRUE(executable->IsReservedName("signature_trust_level"));
    // The JSON name drops each underscore and puts the letter after it in upper case. A digit has
    // no upper case, so in hash_sha2_256 the second underscore just disappears and the result is
    // hashSha2256.
    EXPECT_EQ(executable->FindFieldByName("hash_sha2_256")->json_name(), "hashSha2256");
    const auto* status = pool.FindEnumTypeByName("korvan.quillet.application_management.v1.SignatureStatus");
    ASSERT_NE(status, nullptr);
    // value(2) is the third value in declaration order, not the value numbered 2.
    EXPECT_EQ(status->value(2)->name(), "SIGNATURE_STATUS_INVALID");
    const auto* events = pool.FindEnumTypeByName(v2 + "TriggeringEventType");
    ASSERT_NE(events, nullptr);
    // value_count counts the declared names. The two lookups after it go by number instead: 51
    // must still exist and be marked deprecated, while 5 is a gap in the numbering and gives null.
    EXPECT_EQ(events->value_count(), 65);
    EXPECT_TRUE(events->FindValueByNumber(51)->options().deprecated());
    EXPECT_EQ(events->FindValueByNumber(5), nullptr);
    EXPECT_EQ(korvan::connect::common::CallType_descriptor()->value_count(), 73);
    // The number of an enum value is what travels on the wire, so it must not move when values are
    // added. With 73 names and a value of 1406 the numbers are not consecutive, and the position
    // of a value says nothing about its number.
    EXPECT_EQ(korvan::connect::common::CALLTYPE_DISABLE_EDR_RULE_EXCLUSION, 1406);
    const auto* mailbox = pool.FindMessageTypeByName("korvan.quillet.security_management.v1.Mailbox");
    ASSERT_NE(mailbox, nullptr);
    // The same rule as for Detection: neither the number 2 nor the name may come back with another
    // meaning.
    EXPECT_TRUE(mailbox->IsReservedNumber(2) && mailbox->IsReservedName("name"));
    const auto* email = pool.FindMessageTypeByName("korvan.quillet.security_management.v1.Email");
    EXPECT_TRUE(email->FindFieldByName("sender_ip_address")->options().deprecated());
    // The position is checked next to the deprecated field, so a reordering of Email that leaves
    // the names alone still shows.
    EXPECT_EQ(email->field(0)->name(), "attachments");
}

TEST(ConnectSchema, OneofsReservedNumbersAndMergingBehaveAsTheWireNeeds)
{
    namespace v2 = korvan::quillet::incident_management::v2;
    // Both identifiers belong to one oneof, which holds a single member at a time: setting the
    // group clears the device that was set just before.
    v2::EdrRuleScope scope;
    scope.set_device_uuid("d");
    scope.set_device_group_uuid("g");
    EXPECT_FALSE(scope.has_device_uuid());
    korvan::quillet::security_management::v1::FileStorage storage;
    storage.set_archive_reference("a");
    storage.set_ms_teams_team_uuid("t");
    // The case tells which member was set last. The archive reference set first is gone, so code
    // that reads a storage should switch on the case and not test the members one after another.
    EXPECT_EQ(storage.type_case(), korvan::quillet::security_management::v1::FileStorage::kMsTeamsTeamUuid);
    // A reserved number that arrives is kept and written out again.
    korvan::quillet::os_integration::v1::Process process;
    // The tag byte 0x12 is (2 << 3) | 2: field number 2 with a length-delimited value. Then come
    // the length 1 and the byte x. As the schema declares no field 2, the parser stores the three
    // bytes as an unknown field, and with no other field set they are the whole output again.
    ASSERT_TRUE(process.ParseFromString(std::string("\x12\x01x", 3)));
    EXPECT_EQ(process.SerializeAsString(), std::string("\x12\x01x", 3));
    // A string that is not UTF-8 fails the parse.
    v2::EdrRuleScope refused;
    // The tag 0x0A is field 1, length-delimited, with a length of 1. The byte 0xFF occurs in no
    // valid UTF-8 text, and a proto3 string field is checked while parsing, so the whole message
    // is refused.
    EXPECT_FALSE(refused.ParseFromString(std::string("\x0A\x01\xFF", 3)));
    // Merging appends the lists, merges set messages and keeps scalars the source leaves at zero.
    v2::DetectionGroup target;
    // The target starts with one list entry, a score and a device that has only a display name, so
    // each rule of merging has something that it could overwrite.
    target.add_detection_occurence_uuids("a");
    target.set_severity_score(5);
    target.mutable_device()->set_display_name("host");
    v2::DetectionGroup source;
    // The source leaves the score unset and sets a different field of the device than the target
    // did. A merge that replaced the device as a whole would lose "host".
    source.add_detection_occurence_uuids("b");
    source.mutable_device()->set_uuid("u");
    source.add_responses()->set_file_reference("f");
    target.MergeFrom(source);
    // The two lists of one entry make two, with the source's entry behind the target's. The size
    // is asserted because the next line reads index 1.
    ASSERT_EQ(target.detection_occurence_uuids_size(), 2);
    EXPECT_EQ(target.detection_occurence_uuids(1), "b");
    // The source never set its score, so the 5 of the target stays. For the same reason a merge
    // cannot be used to put a plain scalar back to zero.
    EXPECT_EQ(target.severity_score(), 5u);
    EXPECT_EQ(target.device().display_name(), "host");
    EXPECT_EQ(target.device().uuid(), "u");
    // The target had no responses, so index 0 is the copy of the source's entry, and its oneof
    // case came along with the value.
    EXPECT_EQ(target.responses(0).reference_case(), v2::DetectionResponse::kFileReference);
    std::string json;
    ASSERT_TRUE(google::protobuf::util::MessageToJsonString(target, &json).ok());
    // The JSON key is formed from the field name exactly as the schema spells it. Renaming the
    // field would leave the wire bytes alone but change this key for everyone who reads the JSON.
    // The default output has no spaces, which lets the search use one compact string.
    EXPECT_NE(json.find("\"detectionOccurenceUuids\":[\"a\",\"b\"]"), std::string::npos) << json;
}

TEST(ConnectSchema, WireVectorsEncodeAndDecodeThroughTheGeneratedClasses)
{
    // VQ_SOURCE_DIR has to be a string literal, as it is joined to the path at compile time. The
    // lower bound makes a result of 45 or less a failure, so removing vectors from the table may
    // need this number changed too.
    EXPECT_GT(vqtest::checkWireVectorTable(VQ_SOURCE_DIR "/tests/proto/schemas/connect_vectors.txt"), 45);
}
