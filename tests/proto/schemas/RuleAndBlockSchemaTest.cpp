// The rule-management, blocked-executable and migration orchestrator schemas as the generated pool holds them
// before main: files, declaration order, the services' calls and their kinds, maps, reserved names, the other
// languages' options, the wire vectors of their table, and what the generated classes keep of a peer's input.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <string>

#include "WireVectorTable.h"
#include "blocked_entities/executables/v1/executables.pb.h"
#include "blocked_entities/executables/v1/migration_service.grpc.pb.h"
#include "blocked_entities/executables/v1/remediation_service.grpc.pb.h"
#include "blocked_entities/executables/v1/state_service.grpc.pb.h"
#include "rule_management/v1beta/migration_service.grpc.pb.h"
#include "rule_management/v1beta/rule.pb.h"
#include "rule_management/v1beta/ruleset_current_state_service.grpc.pb.h"
#include "vq_legacy_proxy/migration_orchestrator/v1beta/migration_service.grpc.pb.h"

namespace
{

namespace rm = rule_management::v1beta;
namespace be = blocked_entities::executables::v1;
namespace mo = vq_legacy_proxy::migration_orchestrator::v1beta;
using google::protobuf::DescriptorPool;
using google::protobuf::FileDescriptor;

int ruleMessageCount(const google::protobuf::Descriptor& message)
{
    int count = 1;
    for (int i = 0; i < message.nested_type_count(); ++i)
        count += ruleMessageCount(*message.nested_type(i));
    return count;
}

}  // namespace

TEST(RuleAndBlockSchema, EveryFileIsInThePoolWithItsImportsAndDeclarations)
{
    struct Case
    {
        std::string path;
        int messages;  // nested and map entries included
        int enums;
        std::string imports;
        std::string declarations;  // top-level messages, then enums
    };
    const Case cases[] = {
        {"rule_management/v1beta/common.proto", 2, 4, "",
         "Target SyntaxError TargetType LastChangeType FilterOperator ReleaseChangeType "},
        {"rule_management/v1beta/rule.proto", 10, 6,
         "google/protobuf/struct.proto google/protobuf/timestamp.proto rule_management/v1beta/common.proto ",
         "RuleBody MitreTechnique RuleDescription RuleDefinition Rule RuleAffordances RuleFilterValue RuleListOrder "
         "RuleListFilter RuleColumn OsName RuleAction RuleField MaliciousTarget Locale SeverityClass "},
        {"rule_management/v1beta/rule_validation.proto", 12, 3, "rule_management/v1beta/rule.proto ",
         "RuleValidationError RuleValidationWarning RuleParsingResult ExclusionValidationError ExclusionDefinition "
         "ExclusionParsingResult ExclusionValidationResult ExclusionReconstructionInput "
         "ExclusionReconstructionOutput ExclusionsReconstructionInput ExclusionsReconstructionOutput "
         "RuleNormalizationOutput "},
        {"rule_management/v1beta/ruleset_current_state_service.proto", 10, 0,
         "google/api/annotations.proto rule_management/v1beta/common.proto rule_management/v1beta/rule.proto ",
         "RulesetExclusion RulesetTargetRules RulesetTargetExclusions RulesetRule GetRulesetCurrentStateRequest "
         "GetRulesetCurrentStateResponse "},
        {"rule_management/v1beta/migration_service.proto", 12, 0,
         "google/protobuf/timestamp.proto rule_management/v1beta/common.proto rule_management/v1beta/rule.proto ",
         "MigrateRulesAndExclusionsRequest LastChange CommonConfigData RuleConfigData BuiltinRuleData "
         "CustomRuleData ExclusionConfigData BuiltinExclusionData CustomExclusionData InstanceSettings "
         "MigrateRulesAndExclusionsResponse MigrationError "},
        {"blocked_entities/executables/v1/types.proto", 8, 3, "google/protobuf/timestamp.proto ",
         "Hash HashTuple Targets RuleId UserId ImportAuthor Author Attribution ResponseAction SignatureType "
         "LastChangeType "},
        {"blocked_entities/executables/v1/mixed_types.proto", 5, 0, "blocked_entities/executables/v1/types.proto ",
         "MixedValue MixedDouble MixedString MixedResponseAction MixedSignatureType "},
        {"blocked_entities/executables/v1/executables.proto", 17, 0,
         "blocked_entities/executables/v1/mixed_types.proto blocked_entities/executables/v1/types.proto ",
         "Comment ExecutableBlock RepunetFindings Signature ExecutableMetadata SmbExecutableDetails "
         "SmbAggregatedExecutableDetails TenantExecutableMetadata MixedExecutableBlockByHash BlockSource "
         "ManualBlockSource AutomaticBlockSource IncidentBlockSource InvestigationBlockSource ImportSource "
         "MixedBlockSource ExecutableBlockSelector "},
        {"blocked_entities/executables/v1/state_service.proto", 4, 0, "blocked_entities/executables/v1/types.proto ",
         "GetRequest GetResponse TargetResponseAction TargetResponseActions "},
        {"blocked_entities/executables/v1/migration_service.proto", 3, 1,
         "blocked_entities/executables/v1/executables.proto blocked_entities/executables/v1/types.proto ",
         "MigrateRequest MigrateRequestComment MigrateResponse MigrationStatus "},
        {"blocked_entities/executables/v1/remediation_service.proto", 2, 0,
         "blocked_entities/executables/v1/executables.proto blocked_entities/executables/v1/types.proto ",
         "RemediateRequest RemediateResponse "},
        {"vq_legacy_proxy/migration_orchestrator/v1beta/migration.proto", 3, 2, "google/protobuf/timestamp.proto ",
         "VqcSnapshot MigrationState InstanceRoutingState MigrationStatus VqcState "},
        {"vq_legacy_proxy/migration_orchestrator/v1beta/migration_service.proto", 6, 1,
         "vq_legacy_proxy/migration_orchestrator/v1beta/migration.proto ",
         "GetInstanceRoutingStateRequest GetInstanceRoutingStateResponse GetInstanceSummaryRequest "
         "GetInstanceSummaryResponse RecordMigrationAttemptRequest RecordMigrationAttemptResponse "
         "MigrationAttemptResult "},
    };
    const DescriptorPool& pool = *DescriptorPool::generated_pool();
    for (const Case& c : cases)
    {
        const FileDescriptor* file = pool.FindFileByName(c.path);
        ASSERT_NE(file, nullptr) << c.path;
        EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO3) << c.path;
        int messages = 0;
        int enums = file->enum_type_count();
        std::string order;
        for (int i = 0; i < file->message_type_count(); ++i)
        {
            messages += ruleMessageCount(*file->message_type(i));
            for (int n = 0; n < file->message_type(i)->nested_type_count(); ++n)
                enums += file->message_type(i)->nested_type(n)->enum_type_count();
            enums += file->message_type(i)->enum_type_count();
            order += file->message_type(i)->name() + " ";
        }
        for (int i = 0; i < file->enum_type_count(); ++i)
            order += file->enum_type(i)->name() + " ";
        EXPECT_EQ(messages, c.messages) << c.path;
        EXPECT_EQ(enums, c.enums) << c.path;
        EXPECT_EQ(order, c.declarations) << c.path;
        std::string imports;
        for (int i = 0; i < file->dependency_count(); ++i)
            imports += file->dependency(i)->name() + " ";
        EXPECT_EQ(imports, c.imports) << c.path;
        // Only the rule-management and orchestrator files name the other languages' packages; they change
        // nothing on the wire.
        if (c.path.rfind("blocked_entities/", 0) == 0)
        {
            EXPECT_EQ(file->options().ByteSizeLong(), 0u) << c.path;
        }
        else
        {
            const bool rules = c.path.rfind("rule_management/", 0) == 0;
            EXPECT_EQ(file->options().java_package(),
                      rules ? "nimbra.rulemanagement.v1beta" : "nimbra.vqlegacyproxy.migrationorchestrator.v1beta")
                << c.path;
            EXPECT_EQ(file->options().go_package(),
                      rules ? "nimbra/rulemanagement/v1beta" : "nimbra/vqlegacyproxy/migrationorchestrator/v1beta")
                << c.path;
            EXPECT_TRUE(file->options().java_multiple_files()) << c.path;
        }
    }
}

TEST(RuleAndBlockSchema, TheServicesDeclareTheirCallsWithTheirKindsAndPaths)
{
    struct Call
    {
        std::string service;
        std::string method;
        bool clientStreams;
        bool serverStreams;
    };
    const Call calls[] = {
        {"rule_management.v1beta.RulesetCurrentStateService", "GetRulesetCurrentState", false, false},
        {"rule_management.v1beta.MigrationService", "MigrateRulesAndExclusions", true, false},
        {"blocked_entities.executables.v1.ExecutableStateService", "Get", false, false},
        {"blocked_entities.executables.v1.ExecutableRemediationService", "Remediate", false, false},
        {"blocked_entities.executables.v1.ExecutableMigrationService", "Migrate", true, true},
        {"vq_legacy_proxy.migration_orchestrator.v1beta.MigrationService", "GetInstanceRoutingState", false, false},
        {"vq_legacy_proxy.migration_orchestrator.v1beta.MigrationService", "GetInstanceSummary", false, false},
        {"vq_legacy_proxy.migration_orchestrator.v1beta.MigrationService", "RecordMigrationAttempt", false, false},
    };
    const DescriptorPool& pool = *DescriptorPool::generated_pool();
    int index = 0;
    std::string previous;
    for (const Call& call : calls)
    {
        const auto* service = pool.FindServiceByName(call.service);
        ASSERT_NE(service, nullptr) << call.service;
        index = call.service == previous ? index + 1 : 0;
        previous = call.service;
        ASSERT_LT(index, service->method_count()) << call.service;
        const auto* method = service->method(index);
        EXPECT_EQ(method->name(), call.method);
        EXPECT_EQ(method->client_streaming(), call.clientStreams) << call.method;
        EXPECT_EQ(method->server_streaming(), call.serverStreams) << call.method;
    }
    EXPECT_EQ(pool.FindServiceByName(calls[5].service)->method_count(), 3);
    EXPECT_EQ(std::string(rm::RulesetCurrentStateService::service_full_name()), calls[0].service);
    EXPECT_EQ(std::string(be::ExecutableMigrationService::service_full_name()), calls[4].service);
    EXPECT_EQ(std::string(mo::MigrationService::service_full_name()), calls[5].service);
    // The ruleset call carries its HTTP binding as a method option, the others none.
    const auto* ruleset = pool.FindServiceByName(calls[0].service)->method(0);
    EXPECT_GT(ruleset->options().ByteSizeLong(), 0u);
    EXPECT_EQ(pool.FindServiceByName(calls[1].service)->method(0)->options().ByteSizeLong(), 0u);
}

TEST(RuleAndBlockSchema, MapsReservedNamesAndDeprecationsAreDeclared)
{
    const DescriptorPool& pool = *DescriptorPool::generated_pool();
    const auto* state = pool.FindMessageTypeByName("rule_management.v1beta.GetRulesetCurrentStateResponse");
    ASSERT_NE(state, nullptr);
    for (const char* map : {"rules", "exclusions", "rules_by_target_uuid", "exclusions_by_target_uuid"})
    {
        const auto* field = state->FindFieldByName(map);
        ASSERT_NE(field, nullptr) << map;
        EXPECT_TRUE(field->is_map()) << map;
    }
    EXPECT_EQ(state->nested_type(2)->name(), "RulesByTargetUuidEntry");
    for (const char* field :
         {"rule_management.v1beta.Rule.target_uuids", "rule_management.v1beta.RulesetRule.target_uuids",
          "rule_management.v1beta.RulesetExclusion.target_uuids"})
    {
        ASSERT_NE(pool.FindFieldByName(field), nullptr) << field;
        EXPECT_TRUE(pool.FindFieldByName(field)->options().deprecated()) << field;
    }
    EXPECT_FALSE(pool.FindFieldByName("rule_management.v1beta.Rule.tags")->options().deprecated());
    EXPECT_EQ(pool.FindMessageTypeByName("rule_management.v1beta.Rule")->FindFieldByNumber(8), nullptr);

    const auto* warning = pool.FindEnumTypeByName("rule_management.v1beta.RuleValidationWarning.WarningType");
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->IsReservedNumber(3));
    EXPECT_TRUE(warning->IsReservedName("WARNING_TYPE_UNSUPPORTED_ACTION"));
    const auto* change = pool.FindEnumTypeByName("blocked_entities.executables.v1.LastChangeType");
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(change->IsReservedNumber(6));
    EXPECT_TRUE(change->IsReservedName("LAST_CHANGE_TYPE_UNBLOCKED"));
    const auto* findings = pool.FindMessageTypeByName("blocked_entities.executables.v1.RepunetFindings");
    ASSERT_NE(findings, nullptr);
    EXPECT_EQ(findings->real_oneof_decl_count(), 0);
    ASSERT_EQ(findings->oneof_decl_count(), 3);
    EXPECT_EQ(findings->oneof_decl(0)->name(), "_age_days");
    EXPECT_EQ(be::SIGNATURE_TYPE_PRESENT_SIGNATURE, 50);
    EXPECT_EQ(rm::RULE_ACTION_DROP_PROCESS, 26);
    EXPECT_EQ(mo::MIGRATION_STATUS_NOT_ENABLED, 4);
    EXPECT_EQ(be::MIGRATION_STATUS_FAILED, 3);
}

TEST(RuleAndBlockSchema, WhatAPeerSendsIsKeptOrRefusedAsAWhole)
{
    // An undeclared field goes with the rule and is written out again; an unknown action stays a number.
    rm::Rule rule;
    ASSERT_TRUE(rule.ParseFromString(std::string("\x40\x05\x48\x1B", 4)));
    ASSERT_EQ(rule.active_actions_size(), 1);
    EXPECT_EQ(rule.active_actions(0), 27);
    EXPECT_EQ(rule.SerializeAsString(), std::string("\x4A\x01\x1B\x40\x05", 5));
    // Unpacked actions read as the packed list.
    rm::RulesetRule ruleset;
    ASSERT_TRUE(ruleset.ParseFromString(std::string("\x20\x01\x20\x0A", 4)));
    ASSERT_EQ(ruleset.active_actions_size(), 2);
    EXPECT_EQ(ruleset.active_actions(1), rm::RULE_ACTION_KILL_PROCESS);
    // Two entries of one key: the last one stays.
    rm::GetRulesetCurrentStateResponse state;
    ASSERT_TRUE(state.ParseFromString(std::string("\x1A\x08\x0A\x01k\x12\x03\x0A\x01"
                                                  "a"
                                                  "\x1A\x08\x0A\x01k\x12\x03\x0A\x01"
                                                  "b",
                                                  20)));
    ASSERT_EQ(state.rules().size(), 1u);
    EXPECT_EQ(state.rules().at("k").rule_definition_uuid(), "b");
    // A target UUID that is not UTF-8 fails the whole ruleset, as does a digest in the blocking decisions.
    EXPECT_FALSE(state.ParseFromString(std::string("\x1A\x0A\x0A\x01k\x12\x05\x3A\x03\x0A\x01\xFF", 12)));
    be::GetResponse decisions;
    EXPECT_FALSE(decisions.ParseFromString(std::string("\x0A\x0A\x12\x08\x0A\x06\x0A\x04\x0A\x02\x41\xFF", 12)));
    // The later payload member wins, on the wire and through the setters.
    rm::MigrateRulesAndExclusionsRequest request;
    request.mutable_builtin_rule();
    request.mutable_custom_rule()->set_xml_definition("<rule/>");
    EXPECT_FALSE(request.has_builtin_rule());
    ASSERT_TRUE(request.ParseFromString(std::string("\x12\x00\x32\x00", 4)));
    EXPECT_EQ(request.payload_case(), rm::MigrateRulesAndExclusionsRequest::kInstanceSettings);
    be::ExecutableBlockSelector selector;
    ASSERT_TRUE(selector.ParseFromString(std::string("\x0A\x01u\x12\x00", 5)));
    EXPECT_EQ(selector.kind_case(), be::ExecutableBlockSelector::kHashes);
    // A status the orchestrator does not name stays its number; an absent state reads as unspecified.
    mo::GetInstanceRoutingStateResponse routing;
    ASSERT_TRUE(routing.ParseFromString(std::string("\x0A\x04\x12\x02\x08\x07", 6)));
    EXPECT_EQ(routing.state().migration().status(), 7);
    ASSERT_TRUE(routing.ParseFromString(std::string()));
    EXPECT_EQ(routing.state().migration().status(), mo::MIGRATION_STATUS_UNSPECIFIED);
}

TEST(RuleAndBlockSchema, WireVectorsEncodeAndDecodeThroughTheGeneratedClasses)
{
    EXPECT_GT(vqtest::checkWireVectorTable(VQ_SOURCE_DIR "/tests/proto/schemas/rule_vectors.txt"), 40);
}
