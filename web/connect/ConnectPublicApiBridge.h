#pragma once

#include <map>
#include <memory>
#include <vector>

#include "cloud/connect/IPublicApiBridge.h"

namespace audit_log
{
class IActionHistoryStore;
}

namespace web
{

class PublicApiHandler;

// The connect API's way into the public REST API handler: the in-memory request goes to the handler
// method of its operation under the caller's token, as the REST route would hand it over, and a change
// that fails without a record of the handler's own gets the route's action-history record.
class ConnectPublicApiBridge : public vq::server::connect_integration::IPublicApiBridge
{
public:
    using Operation = vq::server::connect_integration::PublicApiOperation;
    using RightsTable = std::map<Operation, std::vector<taliso::AccessRight>>;

    // rights: what each operation's REST route requires; an operation absent from it requires nothing.
    ConnectPublicApiBridge(std::shared_ptr<const PublicApiHandler> handler, audit_log::IActionHistoryStore* audit,
                           RightsTable rights);

    std::vector<taliso::AccessRight> requiredRights(Operation operation) const override;
    vq::server::connect_integration::BridgeReply
    call(const vq::server::connect_integration::BridgeRequest& request,
         const vq::server::connect_integration::ConnectCaller& caller) const override;
    std::vector<std::int32_t>
    accessibleGroupIds(const vq::server::connect_integration::ConnectCaller& caller) const override;
    bool canAccessGroup(const vq::server::connect_integration::ConnectCaller& caller, std::int32_t groupId,
                        const std::vector<taliso::AccessRight>& rights) const override;
    std::string ruleExplanation(const std::string& ruleXml) const override;

private:
    std::shared_ptr<const PublicApiHandler> m_handler;
    audit_log::IActionHistoryStore* m_audit;
    RightsTable m_rights;
};

}  // namespace web
