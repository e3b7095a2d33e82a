// The console cloud API and detection schemas as the generated pool holds them before main: the files with
// their declaration order, the calls of the console service in order, presence and oneofs, the rule actions as
// bits, and the wire vectors of their table.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/util/json_util.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Microservices/Common/detection_common.pb.h"
#include "Microservices/TovraApi/zuvi_api.grpc.pb.h"
#include "Microservices/TovraApi/zuvi_api.pb.h"
#include "WireVectorTable.h"

namespace
{

namespace det = Taliso::Common::Microservices::Detections;
namespace tovra = Taliso::Common::Microservices::TovraApi;
using google::protobuf::DescriptorPool;
using google::protobuf::FileDescriptor;

const std::string kConsolePackage = "Taliso.Common.Microservices.TovraApi";
const std::string kDetectionsPackage = "Taliso.Common.Microservices.Detections";

std::string consoleDeclarations(const FileDescriptor& file)
{
    std::string order;
    for (int i = 0; i < file.message_type_count(); ++i)
        order += file.message_type(i)->name() + " ";
    for (int i = 0; i < file.enum_type_count(); ++i)
        order += file.enum_type(i)->name() + " ";
    return order;
}

int consoleMessageCount(const google::protobuf::Descriptor& message)
{
    int count = 1;
    for (int i = 0; i < message.nested_type_count(); ++i)
        count += consoleMessageCount(*message.nested_type(i));
    return count;
}

}  // namespace

TEST(ConsoleSchema, TheThreeFilesDeclareTheirTypesInOrder)
{
    struct Case
    {
        std::string path;
        std::string package;
        int messages;  // nested ones included
        std::string imports;
        std::string declarations;
    };
    const Case cases[] = {
        {"Microservices/Common/detection_common.proto", kDetectionsPackage, 12, "",
         "ModuleRepunet IpEndpoint MacAddress IncidentTriggeringRule RuleDetection FirewallDetection "
         "BlockAddressDetection CryptoBlockerDetection ExploitDetectedDetection MalwareDetection HIPSDetection "
         "EndpointDetection ModuleSignatureType DetectionType ThreatType DetectionTriggerPoint ScannerAction "
         "RuleAction "},
        {"Microservices/TovraApi/audit_common.proto", kConsolePackage, 4, "",
         "UTCTime PublishAuditsRequest PublishAuditsResponse LogSeverity "},
        {"Microservices/TovraApi/zuvi_api.proto", kConsolePackage, 76,
         "Microservices/Common/detection_common.proto Microservices/TovraApi/audit_common.proto "
         "google/protobuf/timestamp.proto ",
         "SecurityToken GroupInfo DeviceInfo DeviceAlert GetDeviceInventoryRequest GetDeviceInventoryResponse "
         "AssignDeviceTagsRequest AssignDeviceTagsResponse GetDeviceAlertChangesRequest "
         "GetDeviceAlertChangesResponse AccessRight GetUserInfoRequest GetUserInfoResponse "
         "GetDetectionEventStatesRequest GetDetectionEventStatesResponse ExtendedDetection PublishAlertsRequest "
         "PublishAlertsResponse PublishIncidentsRequest PublishIncidentsResponse IncidentStatusChangedRequest "
         "IncidentStatusChangedResponse MuteDetectionEventsRequest MuteDetectionEventsResponse IncidentReference "
         "ShutdownClientsRequest ShutdownClientsResponse RebootClientsRequest RebootClientsResponse "
         "LogoutClientsRequest LogoutClientsResponse ScanClientsRequest ScanClientsResponse IsolateClientsRequest "
         "IsolateClientsResponse ReintegrateClientsRequest ReintegrateClientsResponse KillProcessOnClientRequest "
         "KillProcessOnClientResponse CreateProbelogLogOnClientsRequest CreateProbelogLogOnClientsResponse "
         "GetProbelogLogsInfoRequest GetProbelogLogsInfoResponse GetProbelogLogsDataRequest "
         "GetProbelogLogsDataResponse PublishSentivarOverviewRequest PublishSentivarOverviewResponse "
         "PublishSentivarOverviewTotalsRequest PublishSentivarOverviewTotalsResponse "
         "ConfigureSentivarGlobalPolicyRequest ConfigureSentivarGlobalPolicyResponse "
         "PublishSentivarIncidentStatisticsRequest PublishSentivarIncidentStatisticsResponse "
         "GetDyvaultAnalysesRequest GetDyvaultAnalysesResponse GetUserNameRequest GetUserNameResponse "
         "GetDetectionsRequest GetDetectionsResponse Detection DetectionContext LocationType "
         "DeviceStatusSeverity FunctionalityStatus AccessType IncidentSeverity IncidentStatus ClosedReason "},
    };
    const DescriptorPool& pool = *DescriptorPool::generated_pool();
    for (const Case& c : cases)
    {
        const FileDescriptor* file = pool.FindFileByName(c.path);
        ASSERT_NE(file, nullptr) << c.path;
        EXPECT_EQ(file->package(), c.package) << c.path;
        EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO3) << c.path;
        int messages = 0;
        for (int i = 0; i < file->message_type_count(); ++i)
            messages += consoleMessageCount(*file->message_type(i));
        EXPECT_EQ(messages, c.messages) << c.path;
        std::string imports;
        for (int i = 0; i < file->dependency_count(); ++i)
            imports += file->dependency(i)->name() + " ";
        EXPECT_EQ(imports, c.imports) << c.path;
        EXPECT_EQ(consoleDeclarations(*file), c.declarations) << c.path;
    }
    // Nested types stand where their parents put them, the access-rights matrix two levels down.
    for (const char* name :
         {"PublishAuditsRequest.Audit", "GetUserInfoResponse.AccessibleDevices", "GetUserInfoResponse.AccessRights",
          "GetUserInfoResponse.AccessRights.AccessRightsMatrix.Relation",
          "GetDetectionEventStatesResponse.DetectionEventState", "PublishAlertsRequest.Alert",
          "MuteDetectionEventsRequest.DetectionEvents", "GetProbelogLogsInfoResponse.ProbelogLogInfo",
          "PublishSentivarOverviewTotalsRequest.SentivarOverviewTotals",
          "GetDyvaultAnalysesResponse.GetDyvaultAnalysesState"})
        EXPECT_NE(pool.FindMessageTypeByName(kConsolePackage + "." + name), nullptr) << name;
    const auto* userInfo = pool.FindMessageTypeByName(kConsolePackage + ".GetUserInfoResponse");
    ASSERT_NE(userInfo, nullptr);
    EXPECT_EQ(userInfo->nested_type(0)->name(), "AccessibleDevices");
    EXPECT_EQ(userInfo->nested_type(1)->name(), "AccessRights");
}

TEST(ConsoleSchema, TheConsoleServiceDeclaresItsTwentySevenUnaryCallsInOrder)
{
    const char* const calls[] = {"GetDeviceInventory",
                                 "GetDeviceAlertChanges",
                                 "AssignDeviceTags",
                                 "GetUserInfo",
                                 "GetDetectionEventStates",
                                 "PublishAlerts",
                                 "PublishIncidents",
                                 "IncidentStatusChanged",
                                 "MuteDetectionEvents",
                                 "PublishAudits",
                                 "ShutdownClients",
                                 "RebootClients",
                                 "LogoutClients",
                                 "ScanClients",
                                 "IsolateClients",
                                 "ReintegrateClients",
                                 "KillProcessOnClient",
                                 "CreateProbelogLogOnClients",
                                 "GetProbelogLogsInfo",
                                 "GetProbelogLogsData",
                                 "PublishSentivarOverview",
                                 "PublishSentivarOverviewTotals",
                                 "ConfigureSentivarGlobalPolicy",
                                 "PublishSentivarIncidentStatistics",
                                 "GetDyvaultAnalyses",
                                 "GetUserName",
                                 "GetDetections"};
    const auto* service = DescriptorPool::generated_pool()->FindServiceByName(kConsolePackage + ".TovraZuviApi");
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(std::string(tovra::TovraZuviApi::service_full_name()), service->full_name());
    EXPECT_EQ(service->file()->service_count(), 1);
    ASSERT_EQ(service->method_count(), 27);
    int emptyReplies = 0;
    for (int i = 0; i < service->method_count(); ++i)
    {
        const auto* method = service->method(i);
        const std::string name = calls[i];
        EXPECT_EQ(method->name(), name) << i;
        // Every request and reply is named after its call, in the package, the audits' in the imported file.
        EXPECT_EQ(method->input_type()->full_name(), kConsolePackage + "." + name + "Request");
        EXPECT_EQ(method->output_type()->full_name(), kConsolePackage + "." + name + "Response");
        EXPECT_EQ(method->input_type()->file()->name(), name == "PublishAudits"
                                                            ? "Microservices/TovraApi/audit_common.proto"
                                                            : "Microservices/TovraApi/zuvi_api.proto");
        EXPECT_FALSE(method->client_streaming() || method->server_streaming()) << name;
        EXPECT_EQ(method->options().ByteSizeLong(), 0u) << name;
        emptyReplies += method->output_type()->field_count() == 0 ? 1 : 0;
    }
    EXPECT_EQ(emptyReplies, 10);
}

TEST(ConsoleSchema, PresenceOneofsAndFieldNamesAreThoseOfTheWire)
{
    const DescriptorPool& pool = *DescriptorPool::generated_pool();
    // Explicit presence where the writer tells an absent value from zero, and nowhere else in the files.
    std::vector<std::string> explicitFields;
    for (const char* path : {"Microservices/Common/detection_common.proto", "Microservices/TovraApi/zuvi_api.proto",
                             "Microservices/TovraApi/audit_common.proto"})
    {
        const FileDescriptor* file = pool.FindFileByName(path);
        ASSERT_NE(file, nullptr);
        std::vector<const google::protobuf::Descriptor*> pending;
        for (int i = 0; i < file->message_type_count(); ++i)
            pending.push_back(file->message_type(i));
        while (!pending.empty())
        {
            const auto* message = pending.back();
            pending.pop_back();
            for (int i = 0; i < message->nested_type_count(); ++i)
                pending.push_back(message->nested_type(i));
            for (int i = 0; i < message->field_count(); ++i)
                if (message->field(i)->has_optional_keyword())
                    explicitFields.push_back(message->field(i)->full_name());
        }
    }
    std::sort(explicitFields.begin(), explicitFields.end());
    const std::string d = kDetectionsPackage + ".";
    const std::string t = kConsolePackage + ".";
    std::vector<std::string> want{d + "BlockAddressDetection.blocked_url",
                                  d + "BlockAddressDetection.referer",
                                  d + "CryptoBlockerDetection.target_process_uuid",
                                  d + "EndpointDetection.executed_action",
                                  d + "EndpointDetection.threat_name",
                                  d + "EndpointDetection.threat_type",
                                  d + "ExploitDetectedDetection.target_process_uuid",
                                  d + "FirewallDetection.arp_mac_address",
                                  d + "FirewallDetection.dst_mac_address",
                                  d + "FirewallDetection.firewall_flags",
                                  d + "FirewallDetection.src_mac_address",
                                  d + "IpEndpoint.port",
                                  d + "MacAddress.eui64",
                                  d + "MacAddress.value",
                                  d + "MalwareDetection.detection_trigger",
                                  d + "MalwareDetection.scanner_id",
                                  d + "MalwareDetection.uri",
                                  d + "ModuleRepunet.age",
                                  d + "ModuleRepunet.popularity",
                                  d + "ModuleRepunet.reputation",
                                  t + "IncidentStatusChangedRequest.IncidentChanges.closed_reason",
                                  t + "IncidentStatusChangedRequest.IncidentChanges.static_group_uuid",
                                  t + "PublishIncidentsRequest.Incident.static_group_uuid"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(explicitFields, want);

    // The product code is a real oneof of one member, not a proto3 optional field.
    const auto* events = pool.FindMessageTypeByName(t + "MuteDetectionEventsRequest.DetectionEvents");
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(events->real_oneof_decl_count(), 1);
    EXPECT_EQ(events->oneof_decl(0)->name(), "source_product_id");
    tovra::MuteDetectionEventsRequest::DetectionEvents event;
    ASSERT_TRUE(event.ParseFromString(std::string("\x30\x00", 2)));
    EXPECT_EQ(event.source_product_id_case(), tovra::MuteDetectionEventsRequest::DetectionEvents::kVal);

    const auto* endpoint = pool.FindMessageTypeByName(d + "EndpointDetection");
    ASSERT_NE(endpoint, nullptr);
    ASSERT_EQ(endpoint->real_oneof_decl_count(), 1);
    EXPECT_EQ(endpoint->oneof_decl(0)->name(), "type");
    EXPECT_EQ(endpoint->oneof_decl(0)->field_count(), 6);
    const auto* detection = pool.FindMessageTypeByName(t + "ExtendedDetection");
    ASSERT_NE(detection, nullptr);
    EXPECT_EQ(detection->FindFieldByName("rule_detection")->containing_oneof()->name(), "value");
    EXPECT_EQ(detection->FindFieldByName("was_auto_resolved")->number(), 7);
    // The one camel-case field name of the file, and its JSON form.
    const auto* right = pool.FindMessageTypeByName(t + "AccessRight");
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->field(1)->name(), "accessType");
    EXPECT_EQ(right->field(1)->json_name(), "accessType");
    tovra::PublishAlertsRequest::Alert alert;
    alert.set_link_to_console("https://console/5");
    alert.set_severity_score(40);
    std::string json;
    ASSERT_TRUE(google::protobuf::util::MessageToJsonString(alert, &json).ok());
    EXPECT_EQ(json, R"({"linkToConsole":"https://console/5","severityScore":"40"})");
}

TEST(ConsoleSchema, RuleActionsAreSingleBitsAndTheDetectionKindsTheirOwnNumbers)
{
    const auto* actions = det::RuleAction_descriptor();
    ASSERT_EQ(actions->value_count(), 22);
    std::uint64_t mask = 0;
    for (int i = 1; i < actions->value_count(); ++i)
    {
        const int number = actions->value(i)->number();
        EXPECT_EQ(number & (number - 1), 0) << actions->value(i)->name();
        EXPECT_GT(number, actions->value(i - 1)->number()) << actions->value(i)->name();
        mask |= static_cast<std::uint64_t>(number);
    }
    // Bits 1, 2, 7, 9 and 12 belong to no action.
    EXPECT_EQ(mask, 0x3FFED79u);
    EXPECT_EQ(det::RULE_ACTION_MARK_AS_RESOLVED, 1 << 25);
    EXPECT_EQ(det::SIGN_TYPE_SELF_SIGNED, 75);
    EXPECT_EQ(det::DetectionType_descriptor()->value_count(), 9);
    EXPECT_EQ(tovra::LOG_FATAL, 6);
    EXPECT_EQ(tovra::Suspicious, 4);
    EXPECT_EQ(tovra::WaitingForInput, 6);
    EXPECT_EQ(tovra::USE, 4);

    // Setting the other address member clears the first; reading both keeps the one read last.
    det::IpEndpoint endpoint;
    endpoint.set_ip_v4(std::string("\x7F\x00\x00\x01", 4));
    endpoint.set_ip_v6(std::string(16, '\x01'));
    EXPECT_FALSE(endpoint.has_ip_v4());
    ASSERT_TRUE(endpoint.ParseFromString(std::string("\x1A\x01\x02\x12\x01\x03", 6)));
    EXPECT_EQ(endpoint.ip_address_case(), det::IpEndpoint::kIpV4);
    EXPECT_FALSE(endpoint.has_port());
    // The packed list of actions is also read unpacked.
    det::RuleDetection rule;
    ASSERT_TRUE(rule.ParseFromString(std::string("\x38\x01\x38\x80\x80\x10", 6)));
    ASSERT_EQ(rule.executed_actions_size(), 2);
    EXPECT_EQ(rule.executed_actions(1), det::RULE_ACTION_REPORT_INCIDENT);
    // The log numbers are read one by one as well as packed.
    tovra::GetProbelogLogsDataRequest data;
    ASSERT_TRUE(data.ParseFromString(std::string("\x08\x05", 2)));
    ASSERT_EQ(data.csn_list_size(), 1);
    EXPECT_EQ(data.csn_list(0), 5);
    // An unassigned number of an overview goes with the message and is written out again.
    tovra::PublishSentivarOverviewRequest::SentivarOverview overview;
    ASSERT_TRUE(overview.ParseFromString(std::string("\x08\x07", 2)));
    EXPECT_EQ(overview.SerializeAsString(), std::string("\x08\x07", 2));
    // A string that is not UTF-8 fails the parse of the whole message.
    tovra::GetDetectionEventStatesResponse states;
    EXPECT_FALSE(states.ParseFromString(std::string("\x0A\x03\x0A\x01\xFF", 5)));
}

TEST(ConsoleSchema, WireVectorsEncodeAndDecodeThroughTheGeneratedClasses)
{
    EXPECT_GT(vqtest::checkWireVectorTable(VQ_SOURCE_DIR "/tests/proto/schemas/console_vectors.txt"), 40);
}
