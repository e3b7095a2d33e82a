#pragma once

#include <string>

namespace da
{
struct NoisyClientProcess;
}  // namespace da

namespace rules
{

// The rule document of one automatic event filter: drop the events of the operation groups the process
// causes most, for the process identified by signer and file name when it is well signed, else by path.
class AutoFilterRuleBuilder
{
public:
    AutoFilterRuleBuilder(const da::NoisyClientProcess& process, float minEventTypeShare);

    // The rule XML text, UTF-8; fills the rule name.
    std::string build();
    const std::string& ruleName() const noexcept { return m_ruleName; }

private:
    const da::NoisyClientProcess& m_process;
    float m_minEventTypeShare;
    std::string m_ruleName;
};

}  // namespace rules
