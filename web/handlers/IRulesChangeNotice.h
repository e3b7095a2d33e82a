#pragma once

namespace web
{

// A change to the rules' diagnostic tasks: the agents are told that the rules changed and the server's
// rule engine reloads its rules and exclusions. The parts that act live above the web library; the
// application connects them.
class IRulesChangeNotice
{
public:
    virtual ~IRulesChangeNotice() = default;

    virtual void diagnosticTasksChanged() = 0;
};

}  // namespace web
