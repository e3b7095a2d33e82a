#pragma once

// A bridge that records the requests it is handed and answers as a test scripts it, and an authenticator that
// records the rights it is asked for: the connect services' collaborators in the service tests.

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/connect/IGrpcAuthenticator.h"
#include "cloud/connect/IPublicApiBridge.h"

namespace connecttest
{

namespace connect = vq::server::connect_integration;
using connect::PublicApiOperation;

class ScriptedBridge : public connect::IPublicApiBridge
{
public:
    // Each operation requires a right of its own, so that a test sees which one the authenticator got.
    std::vector<taliso::AccessRight> requiredRights(PublicApiOperation operation) const override
    {
        taliso::AccessRight right{};
        right.accessType = static_cast<std::int32_t>(operation) + 100;
        return {right};
    }
    connect::BridgeReply call(const connect::BridgeRequest& request,
                              const connect::ConnectCaller& caller) const override
    {
        requests.push_back(request);
        callers.push_back(caller.token);
        if (replies.empty())
            throw std::runtime_error("no scripted reply");
        std::function<connect::BridgeReply()> next = replies.front();
        replies.pop_front();
        return next();
    }

    std::vector<std::int32_t> accessibleGroupIds(const connect::ConnectCaller&) const override { return groups; }
    bool canAccessGroup(const connect::ConnectCaller&, std::int32_t groupId,
                        const std::vector<taliso::AccessRight>&) const override
    {
        return std::find(groups.begin(), groups.end(), groupId) != groups.end();
    }
    std::string ruleExplanation(const std::string& ruleXml) const override
    {
        return ruleXml.empty() ? std::string() : "explained: " + ruleXml;
    }

    void answer(int status, std::string body)
    {
        replies.emplace_back([status, body] { return connect::BridgeReply{status, body, std::nullopt}; });
    }

    mutable std::vector<connect::BridgeRequest> requests;
    mutable std::vector<std::string> callers;
    mutable std::deque<std::function<connect::BridgeReply()>> replies;
    // The groups the caller may read.
    std::vector<std::int32_t> groups;
};

class RecordingAuthenticator : public connect::IGrpcAuthenticator
{
public:
    connect::AuthenticationOutcome authenticate(const connect::ClientMetadata&,
                                                std::span<const taliso::AccessRight> rights) const override
    {
        seen.assign(rights.begin(), rights.end());
        if (refusal)
            return {std::nullopt, *refusal};
        return {connect::ConnectCaller{token}, {}};
    }

    std::string token = "caller-token";
    std::optional<connect::ConnectStatus> refusal;
    mutable std::vector<taliso::AccessRight> seen;
};

}  // namespace connecttest
