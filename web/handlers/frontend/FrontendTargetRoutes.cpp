/*
 * Answers which targets a blocked hash or a module's safe flag reaches. Both routes first need the
 * access collaborator, then turn the request into a module key, read the targets under the
 * caller's token and hand them to makeTargetsReply. The blocked hash route takes its key from the
 * JSON body and resolves it against the stored modules first, while the safe flag route takes a
 * module id straight from the URI.
 */
#include "web/handlers/frontend/FrontendTargetRoutes.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/errors/ErrorCode.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "db/access/IModuleInformationData.h"
#include "db/access/Target.h"
#include "web/auth/Token.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/TargetsReply.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{

FrontendTargetRoutes::FrontendTargetRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

HttpReply FrontendTargetRoutes::getBlockedHashTargets(const HttpRequest&, HttpRequestBodyView body,
                                                      const jwt::Token& token)
{
    if (!m_collaborators.access)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(body.text());
    std::string hash;
    utils::JsonObject::getString(root, "hash", hash);

    utils::UniqueModuleIdentifier identifier;
    // Text that is not a hash shows up as a std::runtime_error from the parser and becomes an
    // InvalidInput reply; other exception types pass on to the caller.
    try
    {
        identifier = utils::UniqueModuleIdentifier::fromHexString(hash);
    }
    catch (const std::runtime_error&)
    {
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    // Text can also parse without an exception and still give an empty identifier, which must not
    // reach the look-up.
    if (identifier.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);

    const std::shared_ptr<da::IModuleInformationData> lookup =
        m_data.createDefaultLanguageData<da::IModuleInformationData>();
    const std::optional<std::int64_t> moduleId = lookup->getModuleIdByHash(identifier);
    // The hash is read back by module id, so the target query below runs on the stored identifier,
    // not on the caller's text. An unknown hash leaves moduleId empty, which leaves stored empty
    // too and ends in NotFound.
    const std::optional<utils::UniqueModuleIdentifier> stored =
        moduleId ? lookup->getModuleHash(*moduleId) : std::nullopt;
    if (!stored)
        return replyForErrorCode(utils::ErrorCode::NotFound);

    // The module can be removed between the two reads.
    const std::optional<std::vector<da::Target>> targets =
        m_data.createData<da::IModuleInformationData>(token)->getTargetsDetailsForBlockedHash(*stored);
    // Only a missing result is an error here; an empty list of targets still goes out as a normal
    // reply.
    if (!targets)
    {
        m_context.reporting().error("Failed to fetch targets for blocked hash.");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    return makeTargetsReply(*targets, *m_collaborators.access, token);
}

HttpReply FrontendTargetRoutes::getSafeFlagTargets(const HttpRequest& request, HttpRequestBodyView,
                                                   const jwt::Token& token)
{
    if (!m_collaborators.access)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    std::int64_t moduleId = 0;
    if (!request.getUriArgumentInt64(moduleId, "MODULE"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // This read returns a plain list, so the route has no separate reply for a module id that
    // matches nothing.
    const std::vector<da::Target> targets =
        m_data.createData<da::IModuleInformationData>(token)->getTargetsDetailsForSafeFlag(moduleId);
    return makeTargetsReply(targets, *m_collaborators.access, token);
}

}  // namespace web
