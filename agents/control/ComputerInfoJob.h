#pragma once

#include <memory>
#include <string>

class IComputerGroupsLookup;
class IConnection;
class IReporting;

namespace control_channel
{

class ComputerTagsCache;

// The "computerInfo" broadcast job: answers an agent whose status reports other groups or tags than the
// server knows for its computer with the server's view.
class ComputerInfoJob
{
public:
    ComputerInfoJob(IReporting& reporting, const IComputerGroupsLookup* groups, ComputerTagsCache* tags);

    bool operator()(std::shared_ptr<IConnection> connection, const std::string& body, int computerId,
                    const std::string& computerName) const;

private:
    IReporting& m_reporting;
    const IComputerGroupsLookup* m_groups;
    ComputerTagsCache* m_tags;
};

}  // namespace control_channel
