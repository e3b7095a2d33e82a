#include "console/policy/AgentPolicy.h"

#include <fmt/format.h>

namespace console
{
namespace
{

// Appends the pairs of one policy; every writer takes the parent path and the member's name.
class AgentPolicyWriter
{
public:
    explicit AgentPolicyWriter(std::vector<AgentPolicyValue>& out) : m_out(out) {}

    static std::string join(const std::string& parent, const char* name) { return fmt::format("{}.{}", parent, name); }

    void value(const std::string& path, const std::optional<std::string>& text)
    {
        if (text)
            m_out.push_back({path, *text});
    }
    void value(const std::string& path, const std::optional<bool>& flag)
    {
        if (flag)
            m_out.push_back({path, *flag ? "true" : "false"});
    }
    template <typename Integer>
    void value(const std::string& path, const std::optional<Integer>& number)
    {
        if (number)
            m_out.push_back({path, std::to_string(*number)});
    }
    template <typename Item>
    void list(const std::string& path, const std::optional<std::vector<Item>>& items)
    {
        if (!items)
            return;
        for (const Item& item : *items)
            value(path, std::optional<Item>(item));
    }
    // Each element's members under the list's own path: the engine tells the elements apart by order.
    template <typename Element, typename Members>
    void objects(const std::string& path, const std::optional<std::vector<Element>>& elements, const Members& members)
    {
        if (!elements)
            return;
        for (const Element& element : *elements)
            members(path, element);
    }

    void proxy(const std::string& path, const std::optional<AgentPolicy::ProxyEntry>& entry)
    {
        if (!entry)
            return;
        value(join(join(path, "connection"), "host"), entry->host);
        value(join(join(path, "connection"), "port"), entry->port);
        value(join(join(path, "credentials"), "name"), entry->name);
        value(join(join(path, "credentials"), "password"), entry->password);
        value(join(path, "direct_connection_fallback"), entry->direct_connection_fallback);
        value(join(path, "enabled"), entry->enabled);
    }

    void ruleBodies(const std::string& path, const std::optional<std::vector<AgentPolicy::RuleBody>>& rules)
    {
        objects(path, rules, [this](const std::string& at, const AgentPolicy::RuleBody& rule) {
            value(join(at, "rule_uuid"), rule.rule_uuid);
            value(join(at, "rule_definition_uuid"), rule.rule_definition_uuid);
            value(join(at, "body"), rule.body);
        });
    }

private:
    std::vector<AgentPolicyValue>& m_out;
};

}  // namespace

std::vector<AgentPolicyValue> serializeAgentPolicy(const std::optional<AgentPolicy>& policy, const std::string& root)
{
    std::vector<AgentPolicyValue> out;
    if (!policy)
        return out;
    AgentPolicyWriter w(out);
    const auto at = [&root](const char* name) { return AgentPolicyWriter::join(root, name); };
    using W = AgentPolicyWriter;

    if (const auto& connection = policy->connection)
    {
        w.value(W::join(at("connection"), "IpAddressOrHostname"), connection->IpAddressOrHostname);
        w.value(W::join(at("connection"), "Port"), connection->Port);
    }
    if (policy->cloud && policy->cloud->certificate)
    {
        const std::string path = W::join(at("cloud"), "certificate");
        w.value(W::join(path, "password"), policy->cloud->certificate->password);
        w.value(W::join(path, "blob"), policy->cloud->certificate->blob);
    }
    w.objects(at("ca"), policy->ca, [&w](const std::string& path, const AgentPolicy::CertificationAuthority& ca) {
        w.value(W::join(path, "caData"), ca.caData);
        w.value(W::join(path, "caName"), ca.caName);
    });
    if (policy->performance)
        w.value(W::join(at("performance"), "send_events_to_server_interval"),
                policy->performance->send_events_to_server_interval);
    if (policy->additional_hashes)
        w.value(W::join(at("additional_hashes"), "calculate_md5"), policy->additional_hashes->calculate_md5);
    if (policy->logging)
        w.value(W::join(at("logging"), "trace_log_verbosity"), policy->logging->trace_log_verbosity);
    if (const auto& proxy = policy->proxy_configuration)
    {
        const std::string path = at("proxy_configuration");
        w.value(W::join(path, "type"), proxy->type);
        w.proxy(W::join(path, "global"), proxy->global);
        w.proxy(W::join(path, "replication"), proxy->replication);
        w.proxy(W::join(path, "korvan_services"), proxy->korvan_services);
    }
    w.value(at("filters"), policy->filters);
    w.value(at("evaluate_detections_on_server"), policy->evaluate_detections_on_server);
    if (policy->setup)
        w.value(W::join(at("setup"), "lock_password_public_key"), policy->setup->lock_password_public_key);
    if (const auto& reputation = policy->reputation_exceptions)
    {
        const std::string path = at("reputation_exceptions");
        w.list(W::join(path, "reputation_exceptions_list"), reputation->reputation_exceptions_list);
        w.list(W::join(path, "reputation_exceptions_linux_list"), reputation->reputation_exceptions_linux_list);
        w.list(W::join(path, "reputation_exceptions_macOS_list"), reputation->reputation_exceptions_macOS_list);
        w.list(W::join(path, "reputation_exceptions_prefixes_macOS_list"),
               reputation->reputation_exceptions_prefixes_macOS_list);
        w.value(W::join(path, "reputation_trust_level_enum"), reputation->reputation_trust_level_enum);
        w.list(W::join(path, "reputation_signer_name_list"), reputation->reputation_signer_name_list);
        w.value(W::join(path, "reputation_sign_type_enum"), reputation->reputation_sign_type_enum);
    }
    if (policy->dlls_processing)
        w.list(W::join(at("dlls_processing"), "monitored_dlls_list"), policy->dlls_processing->monitored_dlls_list);
    if (policy->blocked_entities)
        w.objects(W::join(at("blocked_entities"), "hashes_setup_list"), policy->blocked_entities->hashes_setup_list,
                  [&w](const std::string& path, const AgentPolicy::BlockedHash& hash) {
                      w.value(W::join(path, "sha1_hash"), hash.sha1_hash);
                      w.value(W::join(path, "sha256_hash"), hash.sha256_hash);
                      w.value(W::join(path, "block_status_enum"), hash.block_status_enum);
                  });
    if (const auto& rules = policy->rule_management)
    {
        const std::string path = at("rule_management");
        w.value(W::join(path, "ruleset_version"), rules->ruleset_version);
        w.value(W::join(path, "actions_enabled"), rules->actions_enabled);
        w.ruleBodies(W::join(path, "rules"), rules->rules);
        w.ruleBodies(W::join(path, "exclusions"), rules->exclusions);
        w.objects(W::join(path, "rules_metadata"), rules->rules_metadata,
                  [&w](const std::string& at, const AgentPolicy::RuleMetadata& metadata) {
                      w.value(W::join(at, "rule_uuid"), metadata.rule_uuid);
                      w.list(W::join(at, "actions"), metadata.actions);
                  });
        w.objects(W::join(path, "rule_to_exclusion_assignments"), rules->rule_to_exclusion_assignments,
                  [&w](const std::string& at, const AgentPolicy::RuleExclusions& assignment) {
                      w.value(W::join(at, "rule_uuid"), assignment.rule_uuid);
                      w.list(W::join(at, "exclusion_uuid"), assignment.exclusion_uuid);
                  });
        w.objects(W::join(path, "rule_diagnostics_collection_tasks"), rules->rule_diagnostics_collection_tasks,
                  [&w](const std::string& at, const AgentPolicy::RuleDiagnostics& task) {
                      w.value(W::join(at, "rule_uuid"), task.rule_uuid);
                      w.value(W::join(at, "diagnostic_task_id"), task.diagnostic_task_id);
                  });
    }
    return out;
}

}  // namespace console
