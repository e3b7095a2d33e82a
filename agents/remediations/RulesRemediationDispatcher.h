#pragma once

#include <string_view>

#include "rules/actions/IRemediationDispatcher.h"

class IReporting;

namespace remediations
{

class RemediationsManager;

// The rule actions' way to the remediation handlers: runs a request document as a rule built it, without
// a console user and without an audit record of the handler's caller.
class RulesRemediationDispatcher final : public rules::IRemediationDispatcher
{
public:
    RulesRemediationDispatcher(IReporting& reporting, RemediationsManager& manager)
        : m_reporting(reporting), m_manager(manager)
    {
    }

    rules::RemediationAnswer remediate(std::string_view document) override;
    void dispatchBlockHash() override;

private:
    IReporting& m_reporting;
    RemediationsManager& m_manager;
};

}  // namespace remediations
