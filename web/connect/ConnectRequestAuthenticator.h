#pragma once

#include <memory>

#include "cloud/connect/IHeaderAuthenticator.h"

namespace web
{

class RequestAuthHandler;

// The REST requests' gate as the connect API's caller check: the same token, session, rights and
// throttling checks as a REST route's, the providers' exceptions translated for the connect layer.
class ConnectRequestAuthenticator : public vq::server::connect_integration::IHeaderAuthenticator
{
public:
    explicit ConnectRequestAuthenticator(std::shared_ptr<RequestAuthHandler> gate);

    Outcome authenticateHeader(std::string_view headerValue, bool updateToken,
                               std::span<const taliso::AccessRight> rights) override;

private:
    std::shared_ptr<RequestAuthHandler> m_gate;
};

}  // namespace web
