/*
 * Passes each remediation task or wake-up call to the management console connector and blocks
 * until its future answers; a connector failure reaches the caller as a ConsoleTaskError.
 */
#pragma once

#include <memory>

#include "agents/remediations/IConsoleTasks.h"

namespace console
{
class IKorvanOrvelConnector;
}  // namespace console

namespace application
{

// The remediations' computer tasks and wake-up calls through the management console connector.
class ConsoleRemediationTasks final : public remediations::IConsoleTasks
{
public:
    explicit ConsoleRemediationTasks(std::shared_ptr<console::IKorvanOrvelConnector> connector)
        : m_connector(std::move(connector))
    {
    }

    boost::uuids::uuid createTask(remediations::ConsoleTask task, const boost::uuids::uuid& computer,
                                  utils::TimePoint validUntil,
                                  const std::optional<remediations::RemediationCaller>& caller) override;
    void sendWakeUpCall(const boost::uuids::uuid& computer) override;

private:
    // Must not be null, since each call dereferences it unchecked; the shared ownership keeps the
    // connector alive as long as this object.
    std::shared_ptr<console::IKorvanOrvelConnector> m_connector;
};

}  // namespace application
