#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace console
{

// The agents' policy as the management console's configuration engine keeps it: every section and every key
// is optional, and only what is present is written. The server itself fills connection and cloud only.
struct AgentPolicy
{
    struct Connection
    {
        std::optional<std::string> IpAddressOrHostname;
        std::optional<std::int64_t> Port;
    };
    struct Certificate
    {
        std::optional<std::string> password;
        std::optional<std::string> blob;
    };
    struct Cloud
    {
        std::optional<Certificate> certificate;
    };
    struct CertificationAuthority
    {
        std::optional<std::string> caData;
        std::optional<std::string> caName;
    };
    struct Performance
    {
        std::optional<std::int32_t> send_events_to_server_interval;
    };
    struct AdditionalHashes
    {
        std::optional<bool> calculate_md5;
    };
    struct Logging
    {
        std::optional<std::int64_t> trace_log_verbosity;
    };
    struct ProxyEntry
    {
        std::optional<std::string> host;
        std::optional<std::int64_t> port;
        std::optional<std::string> name;
        std::optional<std::string> password;
        std::optional<bool> direct_connection_fallback;
        std::optional<bool> enabled;
    };
    struct ProxyConfiguration
    {
        std::optional<std::int64_t> type;
        std::optional<ProxyEntry> global;
        std::optional<ProxyEntry> replication;
        std::optional<ProxyEntry> korvan_services;
    };
    struct Setup
    {
        std::optional<std::string> lock_password_public_key;
    };
    struct ReputationExceptions
    {
        std::optional<std::vector<std::string>> reputation_exceptions_list;
        std::optional<std::vector<std::string>> reputation_exceptions_linux_list;
        std::optional<std::vector<std::string>> reputation_exceptions_macOS_list;
        std::optional<std::vector<std::string>> reputation_exceptions_prefixes_macOS_list;
        std::optional<std::int64_t> reputation_trust_level_enum;
        std::optional<std::vector<std::string>> reputation_signer_name_list;
        std::optional<std::int64_t> reputation_sign_type_enum;
    };
    struct DllsProcessing
    {
        std::optional<std::vector<std::string>> monitored_dlls_list;
    };
    struct BlockedHash
    {
        std::optional<std::string> sha1_hash;
        std::optional<std::string> sha256_hash;
        std::optional<std::int64_t> block_status_enum;
    };
    struct BlockedEntities
    {
        std::optional<std::vector<BlockedHash>> hashes_setup_list;
    };
    struct RuleBody
    {
        std::optional<std::string> rule_uuid;
        std::optional<std::string> rule_definition_uuid;
        std::optional<std::string> body;
    };
    struct RuleMetadata
    {
        std::optional<std::string> rule_uuid;
        std::optional<std::vector<std::int64_t>> actions;
    };
    struct RuleExclusions
    {
        std::optional<std::string> rule_uuid;
        std::optional<std::vector<std::string>> exclusion_uuid;
    };
    struct RuleDiagnostics
    {
        std::optional<std::string> rule_uuid;
        std::optional<std::string> diagnostic_task_id;
    };
    struct RuleManagement
    {
        std::optional<std::string> ruleset_version;
        std::optional<bool> actions_enabled;
        std::optional<std::vector<RuleBody>> rules;
        std::optional<std::vector<RuleBody>> exclusions;
        std::optional<std::vector<RuleMetadata>> rules_metadata;
        std::optional<std::vector<RuleExclusions>> rule_to_exclusion_assignments;
        std::optional<std::vector<RuleDiagnostics>> rule_diagnostics_collection_tasks;
    };

    std::optional<Connection> connection;
    std::optional<Cloud> cloud;
    std::optional<std::vector<CertificationAuthority>> ca;
    std::optional<Performance> performance;
    std::optional<AdditionalHashes> additional_hashes;
    std::optional<Logging> logging;
    std::optional<ProxyConfiguration> proxy_configuration;
    std::optional<std::string> filters;
    std::optional<bool> evaluate_detections_on_server;
    std::optional<Setup> setup;
    std::optional<ReputationExceptions> reputation_exceptions;
    std::optional<DllsProcessing> dlls_processing;
    std::optional<BlockedEntities> blocked_entities;
    std::optional<RuleManagement> rule_management;
};

// One (path, value) pair of the policy for the configuration engine.
struct AgentPolicyValue
{
    std::string path;
    std::string value;

    bool operator==(const AgentPolicyValue&) const = default;
};

// The policy as pairs in the order of its sections and keys, paths joined with "." below root. A list
// writes one pair per element under its own path; a list of objects writes each element's members in turn.
std::vector<AgentPolicyValue> serializeAgentPolicy(const std::optional<AgentPolicy>& policy, const std::string& root);

}  // namespace console
