#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "events/reporters/IAuditReporter.h"

class IReporting;

namespace events
{

// One Info line per audit entry: "{time} - audit({user} {action} {result}[ [name=value]...])".
// Values of secret-like parameters are written as "***".
class AuditReporter : public IAuditReporter
{
public:
    explicit AuditReporter(IReporting& reporting) noexcept : m_reporting(reporting) {}
    void report(const audit_log::AuditInfo& entry) override;

    // The name of an audit action ("Unknown", "Login attempt", ...); "Unknown" outside the table.
    static std::string_view actionName(std::int32_t action) noexcept;
    // "Success", "Forbidden", "Failure"; "Unknown" outside them.
    static std::string_view resultName(std::int32_t result) noexcept;
    // True for names that suggest a secret: password, secret, key, token, credential and the like.
    static bool isSecretLikeName(std::string_view name);

private:
    IReporting& m_reporting;
};

}  // namespace events
