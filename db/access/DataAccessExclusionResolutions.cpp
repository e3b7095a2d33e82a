// The exclusion changes that resolving a notification makes: enabling or disabling exclusions and
// binding them to rule families or unbinding them.
#include <string>
#include <vector>

#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/access/NotificationsDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace exclusion_resolution
{

// Changes exclusions in bulk or one by one and builds the matching action history in the same
// callback. Each method hands retrySqlCallWithAudit a callback that fills the records and runs the
// SQL on one connection; with no actor, no records are made. Lists of ids and pairs have no fixed
// length, so they are put into the statement as text, while single values are bound as parameters.
// The two methods that change bindings end by raising the versions of the exclusions they touched.
constexpr std::int32_t kExclusionObjectType = static_cast<std::int32_t>(ah::DatabaseObjectType::Exclusion);
constexpr std::int32_t kEnabled = static_cast<std::int32_t>(ah::ActionHistoryOperation::Enabled);
constexpr std::int32_t kDisabled = static_cast<std::int32_t>(ah::ActionHistoryOperation::Disabled);
constexpr std::int32_t kAddedToRule = static_cast<std::int32_t>(ah::ActionHistoryOperation::AddedToRule);
constexpr std::int32_t kRemovedFromRule = static_cast<std::int32_t>(ah::ActionHistoryOperation::RemovedFromRule);

// Integers formatted by the server; nothing from outside.
template <typename Id>
dbc::SqlFragment idList(const std::vector<Id>& ids)
{
    // Joins the ids with commas, so 4 and 7 become "4, 7". An empty list would give empty text;
    // the callers here either return early on one or pass a single id.
    std::string text;
    for (const Id id : ids)
        text += (text.empty() ? "" : ", ") + std::to_string(id);
    return dbc::SqlFragment(text);
}

// Agents notice changed exclusions by their version.
template <typename Id>
void bumpVersions(const dbc::ISqlStatementsHandler& statements, dbc::Connection& connection, const std::vector<Id>& ids)
{
    // The text differs with the ids, so the statement is prepared afresh and not taken from the
    // cache.
    connection
        .prepareStatement(statements.formatStatement(dbc::sqlStatement<"UPDATE_EXCLUSIONS_VERSIONS">(), idList(ids)))
        ->executeUpdate();
}

}  // namespace exclusion_resolution

namespace da
{

// Returns true without touching the database when there are no ids, since an empty id list would
// leave the statement with nothing between its brackets.
bool NotificationsDataAccess::markExclusionsWithEnabled(const std::vector<std::int64_t>& ids, bool enabled,
                                                        const da::AuditActor* actor)
{
    if (ids.empty())
        return true;
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            // One record is made for each id, including exclusions that already have the wanted
            // setting, because the current value is not read first.
            if (actor)
                for (const std::int64_t id : ids)
                    records->emplace_back(id, exclusion_resolution::kExclusionObjectType,
                                          enabled ? exclusion_resolution::kEnabled : exclusion_resolution::kDisabled, 0,
                                          actor->user, std::nullopt);
            auto prepared = connection->prepareStatement(statements().formatStatement(
                dbc::sqlStatement<"UPDATE_EXCLUSIONS_ENABLED">(), exclusion_resolution::idList(ids)));
            prepared->setBool(0, enabled);
            prepared->executeUpdate();
            return true;
        },
        da::markWrittenOf(actor));
}

// Binds every given exclusion to every given family. If either list is empty there is no pair to
// insert, and the method reports success at once.
bool NotificationsDataAccess::updateExclusionsIdsForRules(const std::vector<int>& exclusionIds,
                                                          const std::vector<int>& ruleFamilyIds,
                                                          const da::AuditActor* actor)
{
    if (exclusionIds.empty() || ruleFamilyIds.empty())
        return true;
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            // Builds the rows of one insert: exclusions 4 and 7 with families 2 and 3 give "(4,
            // 2), (4, 3), (7, 2), (7, 3)". The audit records are made in the same loop, so there
            // is exactly one for each pair.
            std::string pairs;
            for (const int exclusionId : exclusionIds)
                for (const int familyId : ruleFamilyIds)
                {
                    pairs += (pairs.empty() ? "(" : ", (") + std::to_string(exclusionId) + ", " +
                             std::to_string(familyId) + ")";
                    if (actor)
                        records->emplace_back(exclusionId, familyId, exclusion_resolution::kExclusionObjectType,
                                              exclusion_resolution::kAddedToRule, 0, actor->user, std::nullopt);
                }
            connection
                ->prepareStatement(statements().formatStatement(dbc::sqlStatement<"INSERT_EXCLUSION_TO_RULE">(),
                                                                dbc::SqlIdentifier("exclusions_to_rule"),
                                                                dbc::SqlFragment(pairs)))
                ->executeUpdate();
            // Comes after the insert and takes exclusionIds, not the pairs, so an exclusion bound
            // to several families is listed once for each time the caller named it.
            exclusion_resolution::bumpVersions(statements(), *connection, exclusionIds);
            return true;
        },
        da::markWrittenOf(actor));
}

// Removes a single pair and returns true whether or not the binding existed, as the number of
// deleted rows is not looked at.
bool NotificationsDataAccess::deleteExclusionFromRule(int exclusionId, int ruleFamilyId, const da::AuditActor* actor)
{
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            if (actor)
                records->emplace_back(exclusionId, ruleFamilyId, exclusion_resolution::kExclusionObjectType,
                                      exclusion_resolution::kRemovedFromRule, 0, actor->user, std::nullopt);
            // Both values are bound as parameters and the text never varies, so this statement can
            // come from the cache, unlike the list statements above.
            auto prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"DELETE_EXCLUSION_FROM_RULE">()));
            prepared->setInt32(0, exclusionId);
            prepared->setInt32(1, ruleFamilyId);
            prepared->executeUpdate();
            // The version helper takes a list, so the one id is wrapped in a vector.
            exclusion_resolution::bumpVersions(statements(), *connection, std::vector<int>{exclusionId});
            return true;
        },
        da::markWrittenOf(actor));
}

}  // namespace da
