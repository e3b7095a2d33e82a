#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace microservice_api
{

// A failed call of a cloud microservice client. retriesExhausted is true only when the bounded retry gave up.
class MicroserviceApiError : public std::runtime_error
{
public:
    explicit MicroserviceApiError(const std::string& message, bool retriesExhausted = false)
        : std::runtime_error(message), m_retriesExhausted(retriesExhausted)
    {
    }

    bool retriesExhausted() const noexcept { return m_retriesExhausted; }
    // The API that failed, for the callers' failure messages.
    virtual std::string_view apiName() const noexcept { return "MicroserviceApi"; }

private:
    bool m_retriesExhausted;
};

class RuleManagementApiError : public MicroserviceApiError
{
public:
    using MicroserviceApiError::MicroserviceApiError;
    std::string_view apiName() const noexcept override { return "RuleManagementApi"; }
};

class BlockedEntitiesApiError : public MicroserviceApiError
{
public:
    using MicroserviceApiError::MicroserviceApiError;
    std::string_view apiName() const noexcept override { return "BlockedEntitiesApi"; }
};

class RemediationApiError : public MicroserviceApiError
{
public:
    using MicroserviceApiError::MicroserviceApiError;
    std::string_view apiName() const noexcept override { return "RemediationApi"; }
};

}  // namespace microservice_api
