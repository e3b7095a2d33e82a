#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "agents/remediations/IRemediationHandler.h"
#include "db/access/BanHashInfo.h"
#include "db/access/DataAreaSupplier.h"

namespace control_channel
{
class ISqlClientsStatusWriter;
}  // namespace control_channel
namespace da
{
class IBlockedHashesData;
class IDatabaseServerData;
class IObjectTargetsData;
}  // namespace da
namespace groups
{
class IGroupsManager;
}  // namespace groups
namespace web
{
class IConnection;
}  // namespace web
class IReporting;

namespace remediations
{

// "blockHash": keeps every agent's copy of the banned-modules list in step with the database. Running it
// changes no ban; it reloads the server's database id and ban-list version and (re)registers a broadcast
// job that answers each agent whose reported version or database differs with the records it needs,
// marked blocked or not for that agent by the ban's targets. All the state below lives on the control
// channel's strand: the reload is posted there and the job runs there.
class BanHashesHandler final : public IRemediationHandler
{
public:
    static constexpr const char* actionName = "blockHash";
    // Broadcast jobs are offered in the order of their names: this one goes before all others.
    static constexpr const char* jobName = "0000_blockHash";

    // The database id, the ban list and the bans' targets, read through one object for each reload or poll.
    using BanLists = da::DataAreasSupplier<da::IDatabaseServerData, da::IBlockedHashesData, da::IObjectTargetsData>;

    // statusWriter may be null: the agents' lag is then not recorded.
    BanHashesHandler(IReporting& reporting, BanLists data, groups::IGroupsManager& groups,
                     control_channel::ISqlClientsStatusWriter* statusWriter);

    const char* name() const override { return actionName; }
    int kind() const override;
    std::span<const taliso::AccessRight> requiredAccessRights() const override;
    std::vector<int> targetComputers(const utils::JsonValuePtr& action) override;
    // Posts the reload and submits the job to all agents; (false, none) without a control channel.
    RemediationResult remediate(const utils::JsonValuePtr& action, audit_log::IAuditContext* audit,
                                const std::optional<RemediationCaller>& caller) override;
    // Stores the channel and runs the first reload and job registration at once.
    void setControlHandler(control_channel::IControlHandler* channel) override;

private:
    void reload();
    bool offer(const std::shared_ptr<web::IConnection>& connection, const std::string& body, int computerId,
               const std::string& computerName);
    bool isInTarget(int computerId, int targetId) const;

    IReporting& m_reporting;
    BanLists m_data;
    groups::IGroupsManager& m_groups;
    control_channel::ISqlClientsStatusWriter* m_statusWriter;
    std::atomic<control_channel::IControlHandler*> m_control{nullptr};

    std::string m_databaseId;
    std::int32_t m_currentVersion = -1;
    // Agents at the same old version share one query.
    std::int32_t m_cachedFromVersion = -1;
    std::vector<da::BanHashInfo> m_cachedChanges;
    // The target nodes of each banned module, read once per version.
    std::unordered_map<std::int64_t, std::vector<int>> m_targets;
};

}  // namespace remediations
