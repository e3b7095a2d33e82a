#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace web
{
class IConnection;
}  // namespace web
class IReporting;

namespace control_channel
{

// One item of a rule-change job: the name an agent reports it under and the server's version.
struct RulesDataVersion
{
    std::string name;
    std::int32_t version = 0;
};

// The "rulesChange" broadcast job: answers an agent whose status reports another version of the
// rules, the exclusions, the module safe flags or the module tags than the server's, with all four of
// the server's versions.
class DetectionRulesJob
{
public:
    DetectionRulesJob(IReporting& reporting, std::vector<RulesDataVersion> versions);

    bool operator()(std::shared_ptr<web::IConnection> connection, const std::string& body, int computerId,
                    const std::string& computerName) const;

    const std::vector<RulesDataVersion>& versions() const noexcept { return m_versions; }

private:
    IReporting& m_reporting;
    std::vector<RulesDataVersion> m_versions;
};

}  // namespace control_channel
