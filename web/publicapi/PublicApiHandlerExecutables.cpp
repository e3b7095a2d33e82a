// The executable routes (blocking and unblocking a file's hashes) and the module routes (one module, the list).
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/reporting/IReporting.h"
#include "common/utils/UuidText.h"
#include "db/access/IModuleInformationData.h"
#include "db/groups/IGroupsManager.h"
#include "web/access/AccessChecker.h"
#include "web/api/ApiError.h"
#include "web/api/QueryParameters.h"
#include "web/api/RequestTemplates.h"
#include "web/handlers/frontend/FrontendHashRoutes.h"
#include "web/handlers/frontend/FrontendModuleRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"
#include "web/http/ErrorReplies.h"
#include "web/publicapi/ConsoleReplyAdoption.h"
#include "web/publicapi/DerivedObjectUuid.h"
#include "web/publicapi/HomeGroup.h"
#include "web/publicapi/MemberShaping.h"
#include "web/publicapi/PublicApiHandler.h"
#include "web/publicapi/PublicBody.h"
#include "web/publicapi/PublicGridRequest.h"
#include "web/publicapi/PublicRequest.h"

namespace web
{
namespace public_executables_detail
{

using api_helper::ApiError;
using api_helper::QueryParameters;
namespace api_message = api_helper::api_message;

// These are the names the console's module route uses, so the reply keeps them until getModule
// renames it with kModulePairs. The age is given as a path here because the console nests it
// inside "cloudData"; in the list it is the flat "cloudData_age".
const std::vector<std::string> kModuleFields{"id",
                                             "name",
                                             "sha1",
                                             "sha256",
                                             "processSignType",
                                             "processSignerName",
                                             "cloudVqReputation",
                                             "cloudVqPopularity",
                                             "cloudData/age"};
// The single module already reports "blocked"; the list calls the same thing "banned" and needs a
// rename to match.
const std::vector<std::string> kModuleExtraFields{"blocked"};

// The list route has its own flat names, so these can't be merged with kModuleFields: the name is
// "moduleName" here and "name" there.
const std::vector<std::string> kModuleListFields{"id",
                                                 "sha1",
                                                 "sha256",
                                                 "moduleName",
                                                 "cloudData_age",
                                                 "cloudData_vqPopularity",
                                                 "cloudData_vqReputation",
                                                 "processSignerName",
                                                 "processSignType"};
const std::vector<std::string> kModuleListExtraFields{
    "md5",         "fileSize", "productName", "productVersion", "fileDescription", "companyName", "computersCount",
    "isPe",        "isMacho",  "isElf",       "firstSeen",      "lastExecuted",    "packerName",  "sfxName",
    "fileVersion", "tags",     "banned"};

// In each pair the first name is the one in the console's reply and the second the one the public
// caller sees. The age has no pair, because getModule lifts it out of "cloudData" and writes it as
// "RpAge" itself.
constexpr std::array<api_helper::NamePair, 4> kModulePairs{{{"cloudVqPopularity", "RpPopularity"},
                                                            {"cloudVqReputation", "RpReputation"},
                                                            {"processSignType", "signatureType"},
                                                            {"processSignerName", "signer"}}};
// These apply to the outer object of the list reply, while kModuleListElementPairs apply to the
// modules inside it.
constexpr std::array<api_helper::NamePair, 1> kModuleListTopPairs{{{"entities", "value"}}};
// The age is a plain member of a list element, so a rename is enough for it here. With
// "moduleName" and "banned" renamed as well, a module in the list has the same member names as one
// read through getModule.
constexpr std::array<api_helper::NamePair, 7> kModuleListElementPairs{{{"cloudData_age", "RpAge"},
                                                                       {"cloudData_vqPopularity", "RpPopularity"},
                                                                       {"cloudData_vqReputation", "RpReputation"},
                                                                       {"moduleName", "name"},
                                                                       {"processSignType", "signatureType"},
                                                                       {"processSignerName", "signer"},
                                                                       {"banned", "blocked"}}};

// Reads the whole text as a decimal number or gives nothing. "+12" and "12" both give 12, "-5"
// gives -5, and "12a", "+" and an empty text give nullopt.
std::optional<std::int64_t> parseInt64(std::string_view text)
{
    // std::from_chars accepts a minus sign but no plus, so the plus has to go first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops without an error at the first character it can't use, so "12a" would pass
    // as 12 if the end were not compared. A number too large for 64 bits, such as
    // 9223372036854775808, comes back as an error code.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A hash text as a module identifier; a character that is no hexadecimal digit is the caller's mistake.
utils::UniqueModuleIdentifier identifierOfHex(std::string_view text, std::uint64_t refusal)
{
    // The caller chooses the refusal code, and std::runtime_error is the one exception type turned
    // into a 400. Anything else, such as std::bad_alloc, goes on up unchanged.
    try
    {
        return utils::UniqueModuleIdentifier::fromHexString(text);
    }
    catch (const std::runtime_error&)
    {
        throw ApiError(400, refusal);
    }
}

// The unblock body is not used beyond its targets, but its members are checked as the block's are.
void checkNoteAndClean(const utils::JsonValuePtr& document)
{
    // A missing document is accepted because an unblock may come without a body. blockExecutable
    // has refused that case before it calls this.
    if (!document || !document->isObject())
        return;
    // The note may be left out, but if it is there it must be a string: a number or an explicit
    // null is refused.
    if (const utils::JsonValuePtr note = document->asObject().find("note"); note && !note->isString())
        throw ApiError(400, api_message::IncorrectBodyParameter);
    // Strings and numbers are let through as convertible to bool; null, arrays and objects are
    // not. The error is the JSON library's own and carries the line of the value, unlike the
    // ApiError used for the note.
    if (const utils::JsonValuePtr clean = document->asObject().find("clean");
        clean && (clean->isNull() || clean->isArray() || clean->isObject()))
        throw utils::JsonParserError(clean->line(), "The value can not be converted to bool type");
}

// Turns a hash from the path into the id of a module that has it. A wrong length and a character
// that is not hexadecimal are both 400 with different messages, and a well-formed hash that no
// module has is 404.
std::int64_t moduleIdByHash(const HandlerData<da::IModuleInformationData>& modules, const jwt::Token& token,
                            std::string_view text, std::size_t length)
{
    // The identifier tells the kind of hash from the length of the text, so the length must be
    // settled first. Otherwise a 64-character text sent as a SHA-1 would be looked up as a
    // SHA-256.
    if (text.size() != length)
        throw ApiError(400, api_message::IncorrectLength);
    const utils::UniqueModuleIdentifier identifier = identifierOfHex(text, api_message::InvalidIdType);
    const std::optional<std::int64_t> moduleId =
        modules.createData<da::IModuleInformationData>(token)->getModuleIdByHash(identifier);
    if (!moduleId)
        throw ApiError(404, api_message::ElementNotFound);
    return *moduleId;
}

}  // namespace public_executables_detail

// Collects the target groups of a block or unblock body as group ids. No value means that the body
// names neither member, which is different from an empty set: "targetIds": [] gives an empty set.
// Callers rely on this, since blockExecutable puts in the home group only when there is no value.
// Both members may be present and are merged.
std::optional<std::set<std::int32_t>> PublicApiHandler::readTargetGroups(const utils::JsonValuePtr& document) const
{
    if (!document || !document->isObject())
        return std::nullopt;
    const utils::JsonValuePtr ids = document->asObject().find("targetIds");
    const utils::JsonValuePtr uuids = document->asObject().find("targetUuids");
    if (!ids && !uuids)
        return std::nullopt;
    std::set<std::int32_t> targets;
    if (ids)
    {
        if (!ids->isArray())
            throw utils::JsonParserError(ids->line(), "The value can not be converted to array type");
        for (const utils::JsonValuePtr& id : ids->asArray().elements())
        {
            if (!id || (id->kind() != utils::JsonValue::Int && id->kind() != utils::JsonValue::UInt))
                throw utils::JsonParserError(id ? id->line() : 0, "The value can not be converted to int type");
            targets.insert(static_cast<std::int32_t>(id->asInt()));
        }
    }
    if (uuids)
    {
        if (!uuids->isArray())
            throw utils::JsonParserError(uuids->line(), "The value can not be converted to array type");
        for (const utils::JsonValuePtr& text : uuids->asArray().elements())
        {
            if (!text || !text->isString())
                throw utils::JsonParserError(text ? text->line() : 0, "The value can not be converted to string type");
            // UUIDs have to be resolved through the group tree, because the set holds numeric ids.
            // A malformed UUID is 400, while a well-formed one that names no group is 404, and
            // either refuses the whole request.
            const std::optional<boost::uuids::uuid> uuid = utils::tryParseUuid(text->text(), false);
            if (!uuid)
                throw api_helper::ApiError(400, api_helper::api_message::IncorrectUuid);
            const groups::INodePtr group = m_services.access.groups.findByUuid(*uuid);
            if (!group)
                throw api_helper::ApiError(404, api_helper::api_message::ElementNotFound);
            // As this is a set, a group named both by its id and by its UUID counts once.
            targets.insert(group->getId());
        }
    }
    return targets;
}

std::int64_t PublicApiHandler::moduleIdBySha1(std::string_view text, const jwt::Token& token) const
{
    // A SHA-1 is 20 bytes, which makes 40 hexadecimal digits.
    return public_executables_detail::moduleIdByHash(m_services.data, token, text, 40);
}

std::int64_t PublicApiHandler::moduleIdBySha256(std::string_view text, const jwt::Token& token) const
{
    // A SHA-256 is 32 bytes, which makes 64 hexadecimal digits.
    return public_executables_detail::moduleIdByHash(m_services.data, token, text, 64);
}

// Blocks by hash, whichever way the path names the executable. A hash in the path is used
// directly, while a module id is first turned into the hashes stored for that module. The public
// body is then rewritten into the console's hash request and handed to the frontend's blockHash,
// which gets the same token and audit helper.
HttpReply PublicApiHandler::blockExecutable(const HttpRequest& request, HttpRequestBodyView body,
                                            const jwt::Token& token, AuditHandler::AuditHelper& audit) const
{
    using namespace public_executables_detail;
    countCall("blockExecutable");
    // Checked ahead of everything else, so that a missing body gets its own message and not the
    // general one for a body that is no object.
    if (body.empty())
        throw ApiError(400, api_message::MissingBody);
    QueryParameters parameters = api_helper::parseQueryParameters(api_helper::pathArgument(request, "QUERY"));
    const std::string path = api_helper::pathArgument(request, "MODULE");

    utils::UniqueModuleIdentifier hashes;
    switch (parameters.getIdType())
    {
    case QueryParameters::IdType::Uuid:
        throw ApiError(400, api_message::InvalidIdType);
    case QueryParameters::IdType::Sha1:
    case QueryParameters::IdType::Sha256:
        // The text's length tells which hash it is; a block needs no module that has it yet.
        hashes = identifierOfHex(path, api_message::InvalidIdType);
        // Text can pass the parser and still leave no hash; going on would build a block request
        // without anything to block.
        if (hashes.empty())
            throw ApiError(400, api_message::InvalidIdType);
        break;
    case QueryParameters::IdType::None: {
        const std::optional<std::int64_t> moduleId = parseInt64(path);
        if (!moduleId)
            throw ApiError(400, api_message::InvalidIdType);
        const std::optional<utils::UniqueModuleIdentifier> stored =
            m_services.data.createData<da::IModuleInformationData>(token)->getModuleHash(*moduleId);
        // A module that is known but has no stored hash gets the same 404 as an unknown one, as a
        // block works on hashes alone.
        if (!stored || stored->empty())
            throw ApiError(404, api_message::ElementNotFound);
        hashes = *stored;
        // The object id is set in this branch alone: in the hash branches no module has been
        // looked up, and there may be none.
        audit.setObjectId(*moduleId);
        break;
    }
    }

    const utils::JsonValuePtr document = api_helper::parseBodyJson(body.text());
    if (!document || !document->isObject())
        throw ApiError(400, api_message::IncorrectBodyParameter);
    checkNoteAndClean(document);
    std::optional<std::set<std::int32_t>> targets = readTargetGroups(document);
    // The home group stands in only when both members are absent. A body with an empty target
    // array keeps its empty set and does not reach this default. After this block targets holds a
    // value, which the dereference below depends on.
    if (!targets)
    {
        m_services.reporting.debug(
            "targetIds and targetUuids not present in JSON. V1 API blocking executable, using home group");
        targets = std::set<std::int32_t>{
            api_helper::findHomeGroupId(m_services.access, token, group_rights::blockedExecutableTargets())};
    }

    // Set after the query has been parsed, so it replaces whatever the parser left there.
    // unblockExecutable uses the same builder with 1.
    parameters.requestTemplate = 0;
    // The hashes go in as separate values next to the caller's document, so the builder gets the
    // same input whether they came from the path or from the stored module.
    const std::string blockDocument =
        api_helper::buildHashesRequestJson(parameters, document, *targets, hashes.sha1, hashes.sha256);
    return api_helper::adoptConsoleReply(
        m_services.frontend->hash().blockHash(request, api_helper::bodyOf(blockDocument), token, audit), 204);
}

// Works on a module id, unlike blockExecutable: a hash in the path must belong to a known module,
// or moduleIdBySha1 and moduleIdBySha256 answer 404. The body may be empty, and the targets travel
// beside the console request, not inside it.
HttpReply PublicApiHandler::unblockExecutable(const HttpRequest& request, HttpRequestBodyView body,
                                              const jwt::Token& token, AuditHandler::AuditHelper& audit) const
{
    using namespace public_executables_detail;
    countCall("unblockExecutable");
    QueryParameters parameters = api_helper::parseQueryParameters(api_helper::pathArgument(request, "QUERY"));
    const std::string path = api_helper::pathArgument(request, "MODULE");

    std::int64_t moduleId = 0;
    switch (parameters.getIdType())
    {
    case QueryParameters::IdType::Sha1:
        moduleId = moduleIdBySha1(path, token);
        break;
    case QueryParameters::IdType::Sha256:
        moduleId = moduleIdBySha256(path, token);
        break;
    case QueryParameters::IdType::Uuid:
        throw ApiError(400, api_message::InvalidIdType);
    // A number is taken as the module id without a lookup here; whether such a module exists is
    // left to the frontend handler.
    case QueryParameters::IdType::None: {
        const std::optional<std::int64_t> parsed = parseInt64(path);
        if (!parsed)
            throw ApiError(400, api_message::InvalidIdType);
        moduleId = *parsed;
        break;
    }
    }
    // Set before the body is read, so the audit helper already knows the module when a bad body
    // ends the request with an exception.
    audit.setObjectId(moduleId);

    const utils::JsonValuePtr document = api_helper::parseBodyJson(body.text());
    checkNoteAndClean(document);
    // No value is passed on as it is. There is no fallback to the home group as in
    // blockExecutable, so unblockHashOnTargets can tell "no targets named" from an empty set.
    const std::optional<std::set<std::int32_t>> targets = readTargetGroups(document);

    parameters.requestTemplate = 1;
    parameters.objectId = std::to_string(moduleId);
    // The three empty arguments are the targets and the two hashes. The module is named by
    // objectId, and the targets go to unblockHashOnTargets as an argument of their own.
    const std::string unblockDocument = api_helper::buildHashesRequestJson(parameters, document, {}, {}, {});
    return api_helper::adoptConsoleReply(m_services.frontend->hash().unblockHashOnTargets(
                                             request, api_helper::bodyOf(unblockDocument), token, audit, targets),
                                         204);
}

// Brings the path down to a numeric module id, asks the frontend's module route for it with a grid
// request built here, and reshapes the JSON that comes back into the public form.
HttpReply PublicApiHandler::getModule(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token) const
{
    using namespace public_executables_detail;
    countCall("getModule");
    const QueryParameters parameters = api_helper::parseQueryParameters(api_helper::pathArgument(request, "QUERY"));
    const std::string path = api_helper::pathArgument(request, "MODULES");

    std::int64_t moduleId = 0;
    switch (parameters.getIdType())
    {
    case QueryParameters::IdType::Sha1:
        moduleId = moduleIdBySha1(path, token);
        break;
    case QueryParameters::IdType::Sha256:
        moduleId = moduleIdBySha256(path, token);
        break;
    case QueryParameters::IdType::Uuid: {
        const std::optional<boost::uuids::uuid> uuid = utils::tryParseUuid(path, false);
        if (!uuid)
            throw ApiError(400, api_message::IncorrectUuid);
        // The UUID carries the module id in itself, so decoding it proves only that it is well
        // formed and of the executable kind. The hash lookup after it is what shows that the
        // module exists.
        const std::optional<std::int64_t> id = api_helper::derivedObjectId(*uuid, api_helper::derived_kind::Executable);
        if (!id || !m_services.data.createData<da::IModuleInformationData>(token)->getModuleHash(*id))
            throw ApiError(404, api_message::ElementNotFound);
        moduleId = *id;
        break;
    }
    case QueryParameters::IdType::None: {
        const std::optional<std::int64_t> parsed = parseInt64(path);
        // A path that is no number is answered as not found here, whereas the block and unblock
        // routes refuse it with 400.
        if (!parsed)
            return replyForErrorCode(utils::ErrorCode::NotFound);
        moduleId = *parsed;
        break;
    }
    }

    // The public route calls its path argument "MODULES" and the frontend route expects "MODULE",
    // so the resolved id is passed under the second name, as decimal text.
    const HttpRequest moduleRequest = api_helper::requestWithArgument(request, "MODULE", std::to_string(moduleId));
    // The condition is fixed, and a "$filter" from the query is not joined to it as getModules
    // does. Which module is returned depends on the "MODULE" argument.
    const std::string tree = api_helper::translateFilter("id NE 0", kModuleFields, kModuleExtraFields);
    const std::string grid = api_helper::buildGridRequestJson(parameters, tree, kModuleFields, kModuleExtraFields);
    HttpReply reply = m_services.frontend->module().module(moduleRequest, api_helper::bodyOf(grid), token);
    // Errors and redirects from the frontend go back untouched; the steps below expect a module's
    // JSON.
    if (reply.status >= 300)
        return reply;
    const std::string content = reply.joinedContent();
    // A successful reply without content means that there is no such module. It has to be caught
    // before parsing, or it would end as the 400 for a body that is no JSON.
    if (content.empty())
        return replyForErrorCode(utils::ErrorCode::NotFound);
    utils::JsonValuePtr object = api_helper::parseBodyJson(content);
    if (!object || !object->isObject())
        throw ApiError(400, api_message::BodyNotJson);

    api_helper::writeDerivedUuid(*object, api_helper::derived_kind::Executable, "id", "uuid");
    // Flattens the nested age: {"cloudData": {"age": 5}} becomes {"RpAge": 5}. If "cloudData" is
    // there but is no object, the age counts as unknown, and if the member is missing altogether,
    // no "RpAge" is added.
    if (const utils::JsonValuePtr cloud = object->asObject().find("cloudData"))
    {
        const utils::JsonValuePtr age = cloud->isObject() ? cloud->asObject().find("age") : nullptr;
        // Without an age the module has no known one: null, not a missing member.
        object->asObject().set("RpAge", age ? age : utils::JsonValue::makeNull());
        object->asObject().members().erase("cloudData");
    }
    // The last argument is empty because a single module has no list of elements to rename in.
    api_helper::renameMembers(object, kModulePairs, {});
    api_helper::replaceContent(reply, utils::JsonValue::writeShared(object));
    return reply;
}

// Passes the caller's filter and paging parameters to the frontend's list of executables, then
// gives the reply its public names. Unlike getModule it resolves no id, so the request itself goes
// on unchanged.
HttpReply PublicApiHandler::getModules(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token) const
{
    using namespace public_executables_detail;
    countCall("getModules");
    const QueryParameters parameters = api_helper::parseQueryParameters(api_helper::pathArgument(request, "QUERY"));
    // An empty "$filter" adds nothing: joined on, it would leave a dangling "and".
    const std::string text =
        parameters.filter && !parameters.filter->empty() ? "id NE 0 and " + *parameters.filter : std::string("id NE 0");
    const std::string tree = api_helper::translateFilter(text, kModuleListFields, kModuleListExtraFields);
    const std::string grid =
        api_helper::buildGridRequestJson(parameters, tree, kModuleListFields, kModuleListExtraFields);
    HttpReply reply = m_services.frontend->module().executables(request, api_helper::bodyOf(grid), token);
    if (reply.status >= 300)
        return reply;
    // An empty list still has to arrive as an object. Empty content is refused here with 400,
    // where getModule would answer not found.
    utils::JsonValuePtr object = api_helper::parseBodyJson(reply.joinedContent());
    if (!object || !object->isObject())
        throw ApiError(400, api_message::BodyNotJson);
    // Done while the reply still has the console's names; the next step turns "entities" into
    // "value".
    api_helper::writeDerivedUuids(*object, api_helper::derived_kind::Executable, "id", "uuid");
    // For example, {"entities": [{"banned": true}]} leaves as {"value": [{"blocked": true}]}, with
    // the first set of pairs used on the outer object and the second on its elements.
    api_helper::renameMembers(object, kModuleListTopPairs, kModuleListElementPairs);
    api_helper::replaceContent(reply, utils::JsonValue::writeShared(object));
    return reply;
}

}  // namespace web
