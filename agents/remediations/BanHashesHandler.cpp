/*
 * Keeps the agents' lists of banned hashes in step with the database. Setting the control channel,
 * or a later call to remediate, posts a reload of the database id and ban version and then submits
 * a job that is offered the agents' polls. The offer compares what the agent reports with these
 * two values and answers with the changes it lacks, adjusted to the computer's place in the group
 * tree. Id, version and both caches have no lock of their own and rely on the channel's strand to
 * run reload and offer one at a time.
 */
#include "agents/remediations/BanHashesHandler.h"

#include <exception>
#include <utility>

#include <fmt/format.h>

#include "agents/control/IControlHandler.h"
#include "agents/control/ISqlClientsStatusWriter.h"
#include "common/errors/LogCaught.h"
#include "common/json/JsonEscape.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/utils/UuidText.h"
#include "common/vocabulary/tasks/TaskVocabulary.h"
#include "db/access/IBlockedHashesData.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IObjectTargetsData.h"
#include "db/groups/IGroupsManager.h"
#include "web/auth/AccessRights.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/IConnection.h"
#include "web/server/CredentialMasking.h"

namespace remediations
{
namespace
{

// A module's block is stored as its targets under this object type, as the console's blocking route
// writes them.
constexpr auto kBanTargets = static_cast<ah::DatabaseObjectType>(8);

const taliso::AccessRight kBanRights[] = {{web::consoleRightId(0x7022, 0x6), taliso::AccessType::Write}};

std::string quoted(const std::string& text)
{
    return "\"" + utils::jsonEscaped(text) + "\"";
}

// Also used with no records, which yields an empty "hashes" array: an agent that comes from
// another database learns the current id and version that way.
std::string banReply(const std::vector<da::BanHashInfo>& records, const std::string& databaseId, std::int32_t version)
{
    std::string hashes;
    for (const da::BanHashInfo& record : records)
    {
        std::string targets;
        for (const boost::uuids::uuid& target : record.targetUuids)
            targets += (targets.empty() ? "" : ",") + quoted(utils::toUuidString(target));
        hashes += fmt::format(R"({}{{"id":{},"sha1":{},"sha256":{},"blocked":{},"shouldClean":{},"targetUuids":[{}]}})",
                              hashes.empty() ? "" : ",", record.id, quoted(record.sha1), quoted(record.sha256),
                              record.blocked, record.shouldClean, targets);
    }
    return fmt::format(R"({{"banHashes":{{"hashes":[{}],"databaseId":{},"banHashVersion":{}}}}})", hashes,
                       quoted(databaseId), version);
}

}  // namespace

BanHashesHandler::BanHashesHandler(IReporting& reporting, BanLists data, groups::IGroupsManager& groups,
                                   control_channel::ISqlClientsStatusWriter* statusWriter)
    : m_reporting(reporting), m_data(std::move(data)), m_groups(groups), m_statusWriter(statusWriter)
{
}

int BanHashesHandler::kind() const
{
    return static_cast<int>(utils::AgentTaskType::Unknown);
}

std::span<const taliso::AccessRight> BanHashesHandler::requiredAccessRights() const
{
    return kBanRights;
}

// Names no computers, because remediate offers its job to all of them and offer decides for each
// hash whether the polling computer is a target.
std::vector<int> BanHashesHandler::targetComputers(const utils::JsonValuePtr&)
{
    return {};
}

// Uses none of its arguments. False means that no channel is set yet; true means that the job was
// submitted, not that an agent has received anything.
RemediationResult BanHashesHandler::remediate(const utils::JsonValuePtr&, audit_log::IAuditContext*,
                                              const std::optional<RemediationCaller>&)
{
    control_channel::IControlHandler* channel = m_control.load();
    if (!channel)
        return {false, std::nullopt};
    // Both go through the strand, the reload first, so that polls waiting when the job is offered see the
    // reloaded version.
    channel->post([this] { reload(); });
    // The job captures this without owning it, so the handler has to outlive the job on the
    // channel.
    channel->submitJob(
        control_channel::IControlHandler::allComputers, jobName,
        [this](std::shared_ptr<web::IConnection> connection, const std::string& body, int computerId,
               const std::string& computerName) { return offer(connection, body, computerId, computerName); });
    return {true, std::nullopt};
}

void BanHashesHandler::setControlHandler(control_channel::IControlHandler* channel)
{
    // Stored before remediate is called, which reads it back and would otherwise do nothing. The
    // first version is loaded this way, without waiting for a ban to change.
    m_control.store(channel);
    if (channel)
        remediate(nullptr, nullptr, std::nullopt);
}

void BanHashesHandler::reload()
{
    const std::string keptId = m_databaseId;
    const std::int32_t keptVersion = m_currentVersion;
    try
    {
        const auto [server, bans, targets] = m_data();
        // A missing id is logged and the previous one kept; the version is still read.
        if (std::optional<std::string> id = server->getDatabaseId())
            m_databaseId = std::move(*id);
        else
            m_reporting.error("Couldn't obtain database ID");
        m_currentVersion = bans->getCurrentBannedVersion();
    }
    catch (const std::exception&)
    {
        // Runs on the channel's strand: nothing may leave it. The previous id and version stay.
        utils::logCaughtException(m_reporting, "Cannot reload the banned hashes version");
        return;
    }
    // The caches describe one version of one database, so either change empties them. The changes
    // cache then stands for "from the current version on, nothing", a valid pair of version and
    // list. If neither changed, both caches stay in use.
    if (m_databaseId != keptId || m_currentVersion != keptVersion)
    {
        m_cachedFromVersion = m_currentVersion;
        m_cachedChanges.clear();
        m_targets.clear();
    }
}

// Returns true once the poll has been answered, be it with an error, and false when it is left
// open for other jobs.
bool BanHashesHandler::offer(const std::shared_ptr<web::IConnection>& connection, const std::string& body,
                             int computerId, const std::string& computerName)
{
    if (connection->isReplied())
        return false;

    std::string agentDatabaseId;
    std::int32_t agentVersion = 0;
    try
    {
        const utils::JsonValuePtr root = utils::JsonValue::parseTextShared(body, true);
        if (!root->isObject())
            throw utils::JsonParserError(0, "The status is no JSON object");
        // An agent that reports neither takes no ban lists; the other jobs still have their turn.
        const utils::JsonValuePtr databaseId = root->asObject().find("databaseId");
        const utils::JsonValuePtr version = root->asObject().find("banHashVersion");
        if (!databaseId || !version)
            return false;
        agentDatabaseId = databaseId->asString();
        agentVersion = static_cast<std::int32_t>(version->asInt());
    }
    catch (const utils::JsonParserError& e)
    {
        m_reporting.error("{}", web::describeRequestJsonError(e, "remediate", body));
        connection->reply(web::replyForErrorCode(utils::ErrorCode::InvalidInput));
        return true;
    }

    // Version numbers of two databases cannot be compared, so an agent from another one is treated
    // as being at version 0 and gets the changes from there. An empty id is handled the same way
    // but not logged as a mismatch.
    const bool sameDatabase = agentDatabaseId == m_databaseId;
    if (!sameDatabase)
    {
        agentVersion = 0;
        if (!agentDatabaseId.empty())
            m_reporting.debug("Korvan Sentivar Connector {} @{} reported DB version {} which is different than the "
                              "current {}.",
                              computerName, connection->remoteAddress(), agentDatabaseId, m_databaseId);
    }
    // Negative while the agent is behind: version 3 against a current 5 gives -2. It is set before
    // the early return below, so an agent that is up to date is recorded with 0. The 64-bit
    // operands keep the subtraction from overflowing.
    if (m_statusWriter)
        m_statusWriter->setBanHashVersionDelta(computerId, static_cast<std::int64_t>(agentVersion) -
                                                               static_cast<std::int64_t>(m_currentVersion));
    if (agentVersion == m_currentVersion && sameDatabase)
        return false;

    std::vector<da::BanHashInfo> records;
    try
    {
        const auto [server, bans, targets] = m_data();
        // The cache has one slot, keyed by the version the agent comes from. While the current
        // version is 5, agents at 3 share one query, and an agent at 4 then replaces the slot. The
        // records are copied, because the loop below adapts them to this computer and the cache
        // must stay the same for all.
        if (m_cachedFromVersion == agentVersion)
        {
            records = m_cachedChanges;
        }
        else
        {
            records = bans->getBlockedModulesStatus(agentVersion, m_currentVersion);
            // Set after the query, so that one that throws leaves the slot with a version and
            // changes that belong together.
            m_cachedFromVersion = agentVersion;
            m_cachedChanges = records;
        }
        for (da::BanHashInfo& record : records)
        {
            auto [entry, added] = m_targets.try_emplace(record.id);
            // An empty entry is read again, not just a new one: if the query throws, the entry
            // just added stays behind empty and would otherwise pass for a hash without targets.
            if (added || entry->second.empty())
                entry->second = targets->getTargetsForObject(kBanTargets, record.id);
            bool inTarget = false;
            for (const int target : entry->second)
                if (isInTarget(computerId, target))
                {
                    inTarget = true;
                    break;
                }
            if (inTarget)
            {
                // Being in a target decides, whatever the stored flag says; shouldClean is left as
                // stored.
                record.blocked = true;
            }
            else
            {
                // The record is still sent, as not blocked, instead of being left out, and
                // cleaning is switched off with it.
                record.blocked = false;
                record.shouldClean = false;
            }
        }
    }
    catch (const std::exception&)
    {
        // An unanswered poll would hang until the connection times out: the agent retries sooner on a 500.
        utils::logCaughtException(m_reporting, fmt::format("Cannot read the banned hashes for {}", computerName));
        connection->reply(web::replyForErrorCode(utils::ErrorCode::Internal));
        return true;
    }

    // With nothing to report the poll stays open. An agent from another database is answered even
    // so, since it has to learn the new id and version.
    if (records.empty() && sameDatabase)
    {
        if (agentVersion > m_currentVersion)
            m_reporting.debug("Korvan Sentivar Connector {} @{} reported banhash version {} which is greater than the "
                              "one stored in the database {}.",
                              computerName, connection->remoteAddress(), agentVersion, m_currentVersion);
        return false;
    }
    connection->reply(web::HttpReply::jsonReply(200, banReply(records, m_databaseId, m_currentVersion)));
    return true;
}

// A target may be the computer itself or any group above it. For computer 12 in group 4, itself
// inside group 1, the targets 12, 4 and 1 all match. A computer missing from the tree matches only
// its own id.
bool BanHashesHandler::isInTarget(int computerId, int targetId) const
{
    if (computerId == targetId)
        return true;
    const groups::INodePtr node = m_groups.findById(computerId);
    // Starts at the parent, as the computer's own id was compared above, and ends when the topmost
    // group has no parent.
    for (groups::INodePtr parent = node ? node->getParent() : nullptr; parent; parent = parent->getParent())
        if (parent->getId() == targetId)
            return true;
    return false;
}

}  // namespace remediations
