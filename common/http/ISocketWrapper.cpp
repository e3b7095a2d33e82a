#include "common/http/ISocketWrapper.h"

namespace utils
{

ISocketWrapper::ISocketWrapper(std::string host, std::uint16_t port, std::int64_t timeout)
    : m_timeout(timeout == 0 ? kDefaultTimeout : timeout), m_host(std::move(host)), m_port(port)
{
}

ISocketWrapper::~ISocketWrapper() = default;

void ISocketWrapper::setProxy(const http::ProxySettings& proxy)
{
    m_proxy = proxy;
}

}  // namespace utils
