#pragma once

#include <memory>

namespace microservice_api
{

class OperationContext;

// An export streaming service while the cloud microservices are not enabled: it opens no call.
template <class Interface>
class DisabledMigrationStreamService final : public Interface
{
public:
    bool isEnabled() const override { return false; }
    std::unique_ptr<typename Interface::IStreamMigrator> createStreamMigrator(const OperationContext&) override
    {
        return nullptr;
    }
};

}  // namespace microservice_api
