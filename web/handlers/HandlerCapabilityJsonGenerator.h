#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/json/JsonValue.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/groups/INode.h"
#include "db/statements/SqlStatementId.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

class IReporting;
namespace web
{
class VirtualUsersManager;
}  // namespace web
namespace da
{
class IObjectAccessGroupsData;
}  // namespace da
namespace ah
{
enum class DatabaseObjectType : std::int32_t;
}
namespace utils
{
class ConfigurationManager;
}
namespace dbc
{
class Connection;
class IConnectionManager;
}  // namespace dbc
namespace json_generator
{
class CsvExporter;
class DbResultCsvSerializer;
class DbResultSerializer;
class JsonGeneratorQueryWrapper;
}  // namespace json_generator
namespace serialization_pp
{
class ISerializationPostProcessor;
}

namespace web
{

class IUserProfileSource;
class RunningRequestsRegistry;
class SessionDataCache;

// What an action started from the console carries about who started it.
struct ActionAuthenticationInfo
{
    std::string account;
    jwt::Token::UserUuid user;
    std::int32_t languageId = 0;
};

// The grid capability of the web console's handlers: the typed inputs of a grid query for the caller and
// the group a list is scoped to, bulk operations on the rows a user selected in a grid, and the lists
// themselves as JSON, count or CSV export, which a second request can stop while they run. Every
// operation works for one request on the calling thread; the collaborators are shared by the handlers.
class HandlerCapabilityJsonGenerator
{
public:
    struct Collaborators
    {
        // The objects the handlers' data calls go through, in the caller's language.
        da::LanguageDataSource dataAccess;
        HandlerAccessContext access;
        IReporting& reporting;
        const utils::ConfigurationManager& configuration;
        // Tells a token's user name and language.
        IUserProfileSource& users;
        json_generator::JsonGeneratorQueryWrapper& generator;
        dbc::IConnectionManager& connections;
        RunningRequestsRegistry& runningRequests;
        json_generator::CsvExporter& csvExporter;
        SessionDataCache& sessions;
        // May be null; handed on to the JSON pages.
        const VirtualUsersManager* virtualUsers = nullptr;
        // Where CSV exports are written.
        std::filesystem::path downloadsDirectory;
    };

    // The status a bulk operation's caller answers (200, 400, 403 or 404) and, with 200, how many rows
    // were selected.
    struct ExecuteOnSelectionResult
    {
        int status = 404;
        std::int64_t affectedRows = 0;
    };

    using RowOperation = std::function<void(std::int64_t rowId)>;
    using PostProcessors = std::vector<std::unique_ptr<serialization_pp::ISerializationPostProcessor>>;

    explicit HandlerCapabilityJsonGenerator(const Collaborators& collaborators);
    ~HandlerCapabilityJsonGenerator();
    HandlerCapabilityJsonGenerator(const HandlerCapabilityJsonGenerator&) = delete;
    HandlerCapabilityJsonGenerator& operator=(const HandlerCapabilityJsonGenerator&) = delete;

    // Input builders.
    // The user's language alone.
    json_generator::JGInputFilters makeUserQueryParameters(const jwt::Token& token) const;
    // The language, the group the request names (the root without one) and the groups and computers under
    // it that the user may see with the right, collected as the mode says. HttpError 403 when the user may
    // not see the group.
    json_generator::JGInputFilters makeGroupScopedQueryParameters(const utils::JsonValuePtr& gridRequest,
                                                                  const jwt::Token& token,
                                                                  const taliso::AccessRight& right,
                                                                  AccessChecker::Collect mode) const;
    // The language and the groups under the root that the user may see with the right (groups only).
    json_generator::JGInputFilters makeAccessibleGroupsQueryParameters(const jwt::Token& token,
                                                                       const taliso::AccessRight& right) const;
    // The language and the group the request names, resolved for the user (resolveGroupForUser, keeping
    // computers). HttpError 403 when the user may not see the named group.
    json_generator::JGInputFilters makeResolvedGroupQueryParameters(const utils::JsonValuePtr& gridRequest,
                                                                    const jwt::Token& token) const;

    // Group operations.
    // The node a group-scoped list works on: company, customer and site locations and (when kept)
    // computers as they are; a group on which the user holds computer visibility widens to the root;
    // anything else narrows to the nearest company group of the user's home group, or the root.
    groups::INodePtr resolveGroupForUser(const groups::INodePtr& node, const jwt::Token::UserUuid& user,
                                         bool keepComputers) const;
    // The ids of the groups under the node on which the user holds computer visibility, in walk order.
    std::vector<std::int32_t> getUserAccessibleGroupIds(const jwt::Token& token, const groups::INodePtr& node) const;
    // The group exists and the user holds every right on it; with no rights, the user may see it.
    bool isAccessToObjectsAllowed(std::int32_t groupId, const jwt::Token::UserUuid& user,
                                  std::span<const taliso::AccessRight> rights) const;
    // Nothing for a token of the public API.
    std::optional<ActionAuthenticationInfo> makeAuthenticationInfo(const jwt::Token& token) const;

    // Bulk operations.
    // Runs the operation for every row the request's "selection" picks out of the grid query's list, in
    // list order, and marks every cached list stale. 403 (audited when a helper is given) for a query
    // scoped by a group the user may not see, 400 without a "selection" array, 404 when nothing is
    // selected. std::invalid_argument for a statement that is no grid query.
    // The list is read on the calling thread's connection, the one the operation's data-access calls use.
    ExecuteOnSelectionResult executeOnSelection(const utils::JsonValuePtr& gridRequest, const jwt::Token& token,
                                                ESqlStatement query, const taliso::AccessRight& right,
                                                const RowOperation& operation,
                                                AuditHandler::AuditHelper* audit = nullptr,
                                                const json_generator::JGInputFilters* extraInputs = nullptr) const;
    // The same on the given connection (the one a data-access object's calls use).
    ExecuteOnSelectionResult executeOnSelection(std::shared_ptr<dbc::Connection> connection,
                                                const utils::JsonValuePtr& gridRequest, const jwt::Token& token,
                                                ESqlStatement query, const taliso::AccessRight& right,
                                                const RowOperation& operation,
                                                AuditHandler::AuditHelper* audit = nullptr,
                                                const json_generator::JGInputFilters* extraInputs = nullptr) const;
    // The inputs of a selection's grid query: the extra inputs first, the request, the language unless the
    // extra inputs hold one, the group, the nodes under it the user holds the right on (groups only for the
    // lists of rules, exclusions, tasks and incidents), "TOP.LEVEL.GROUP" ("1" for the root group), the
    // right and whether removed computers' objects are left out.
    json_generator::JGInputFilters makeSelectionInputs(const utils::JsonValuePtr& gridRequest, const jwt::Token& token,
                                                       const std::string& name, const groups::INodePtr& group,
                                                       const taliso::AccessRight& right,
                                                       const json_generator::JGInputFilters* extraInputs) const;
    // Moves the selected items to the group "accessGroupId". The user must hold every right on the
    // group each item is in now and on the target; otherwise 403 and nothing changes.
    HttpReply updateItemsAccessGroup(HttpRequestBodyView body, const jwt::Token& token, ESqlStatement query,
                                     ah::DatabaseObjectType type, std::span<const taliso::AccessRight> rights,
                                     AuditHandler::AuditHelper* audit) const;
    // Marks every cached list stale, after a change that bulk operations did not make.
    void invalidateCachedLists() const;
    // 200 with {"affectedRows": n}.
    static HttpReply makeAffectedRowsReply(const ExecuteOnSelectionResult& result);
    // What a bulk route answers: the status's stock reply, the affected rows, or 500 when a row failed.
    static HttpReply replyOfSelection(const ExecuteOnSelectionResult& result, bool everyRowSucceeded);

    // Results.
    // The serializer the request asks for: a CSV export ("csv" true), the count alone ("sessionContextVariant"
    // "totalCount") or a JSON page (also without a request).
    std::shared_ptr<json_generator::DbResultSerializer> makeSerializer(const utils::JsonValuePtr& gridRequest) const;
    // A CSV exporter task's serializer for the downloads directory, with no columns: for downloads whose
    // file another writer fills.
    std::shared_ptr<json_generator::DbResultCsvSerializer> makeDownloadSerializer() const;
    // The post-processors the known members of "postProcessors" configure, in name order; unknown members
    // are ignored.
    static PostProcessors makePostProcessors(const utils::JsonValuePtr& postProcessors);
    // A list through the user's page session. While it runs, the request's "X-Request-ID" names it in the
    // running-requests registry (with the token's user as owner), so that the user can stop it.
    HttpReply produceCancellableResult(const HttpRequest& request, ESqlStatement query, utils::JsonValuePtr gridRequest,
                                       const jwt::Token::UserUuid& user, const jwt::Token& token,
                                       json_generator::JGInputFilters inputs) const;
    HttpReply produceResultUsingSession(std::shared_ptr<json_generator::DbResultSerializer> serializer,
                                        ESqlStatement query, utils::JsonValuePtr gridRequest,
                                        const jwt::Token::UserUuid& user, const jwt::Token& token,
                                        json_generator::JGInputFilters inputs) const;
    // One object through a grid query, without a page session.
    HttpReply produceSingleObject(ESqlStatement query, const jwt::Token::UserUuid& user,
                                  json_generator::JGInputFilters inputs) const;

    // Whether the CSV export of that UUID is still queued or being written; false for a finished, failed or
    // unknown one.
    bool isExportUnfinished(const boost::uuids::uuid& task) const;

    bool excludeRemovedMachinesObjects() const noexcept { return m_excludeRemoved; }
    // The language the user's lists are written in.
    std::int32_t languageOf(const jwt::Token& token) const;

private:
    groups::INodePtr accessibleGroupOf(const utils::JsonValuePtr& gridRequest, const AccessChecker& checker) const;
    // The connection is asked for once the request is known to select rows.
    ExecuteOnSelectionResult selectRows(const std::function<std::shared_ptr<dbc::Connection>()>& connect,
                                        const utils::JsonValuePtr& gridRequest, const jwt::Token& token,
                                        ESqlStatement query, const taliso::AccessRight& right,
                                        const RowOperation& operation, AuditHandler::AuditHelper* audit,
                                        const json_generator::JGInputFilters* extraInputs) const;

    Collaborators m_parts;
    // The one area the capability reads itself: the access groups of the items a move selects.
    HandlerData<da::IObjectAccessGroupsData> m_data;
    bool m_excludeRemoved;
};

// The name of a grid query; std::invalid_argument for a statement that is no grid query.
std::string gridQueryName(ESqlStatement query);

}  // namespace web
