#pragma once

#include <memory>
#include <string>

namespace web
{
class IConnection;
}  // namespace web
class IReporting;

namespace events
{
class IComputerGroupsLookup;
}  // namespace events

namespace control_channel
{

class ComputerTagsCache;

// The "computerInfo" broadcast job: answers an agent whose status reports other groups or tags than the
// server knows for its computer with the server's view.
class ComputerInfoJob
{
public:
    ComputerInfoJob(IReporting& reporting, const events::IComputerGroupsLookup* groups, ComputerTagsCache* tags);

    bool operator()(std::shared_ptr<web::IConnection> connection, const std::string& body, int computerId,
                    const std::string& computerName) const;

private:
    IReporting& m_reporting;
    const events::IComputerGroupsLookup* m_groups;
    ComputerTagsCache* m_tags;
};

}  // namespace control_channel
