#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "common/json/JsonValue.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/http/IConnection.h"
#include "web/publicapi/PublicApiHandlerServices.h"

namespace web
{

// The versioned REST interface for scripts and integrations under "/API/V1" to "/API/V3". Its routes check
// the public request, hand the work to the console's own handlers in this process and reshape their replies
// into the public form; a refusal is thrown as api_helper::ApiError, which the connection answers as
// {"code", "error"}. Shared by every route and never changed after construction, so the methods are const
// and take no lock.
class PublicApiHandler
{
public:
    explicit PublicApiHandler(PublicApiHandlerServices services);

    // POST|PUT "/API/V1/AUTHENTICATE": the console's login (credentials in the body, or a bearer token in
    // "Authorization"); a successful one answers "{}" with the session token in "X-Security-Token".
    HttpReply login(const HttpRequest& request, HttpRequestBodyView body, std::shared_ptr<IConnection> connection,
                    AuditHandler::AuditHelper& audit) const;

    // Detections, executables, modules, login
    HttpReply getDetections(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply getDetection(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply updateDetection(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                              AuditHandler::AuditHelper& audit) const;
    HttpReply blockExecutable(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                              AuditHandler::AuditHelper& audit) const;
    HttpReply unblockExecutable(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                AuditHandler::AuditHelper& audit) const;
    HttpReply getModule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply getModules(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;

    // The target groups of an executable body: absent without "targetIds" and "targetUuids", else their
    // ids ("targetUuids" found in the groups tree, 404 for an unknown one).
    std::optional<std::set<std::int32_t>> readTargetGroups(const utils::JsonValuePtr& document) const;
    // The module with that hash: 400 (index 19) for a text of the wrong length, 404 when none has it.
    std::int64_t moduleIdBySha1(std::string_view text, const jwt::Token& token) const;
    std::int64_t moduleIdBySha256(std::string_view text, const jwt::Token& token) const;

    // Rules, exclusions, computers

    // Processes, incidents

private:
    // Counts a call of the named route method among the public API's usage figures.
    void countCall(std::string_view method) const;

    PublicApiHandlerServices m_services;
};

}  // namespace web
