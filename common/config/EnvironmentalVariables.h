#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace utils
{

// Reads the process environment: settings may be overridden by variables named after their path.
class IEnvironmentalVariables
{
public:
    virtual ~IEnvironmentalVariables() = default;

    // The variable's value, or an empty string when it is not set (both look the same to callers).
    virtual std::string getVariable(const std::string& name) const = 0;

    // For every entry "NAME=VALUE" that begins with "{prefix}_" (case-sensitive) and goes on with one line of
    // text, that remainder (value included), in environment order.
    virtual std::vector<std::string> listPrefixed(const std::string& prefix) const = 0;
};

// The implementation over the C run-time environment. Names are looked up exactly first and then without
// regard to case, as the installers and operators of this program are used to.
class EnvironmentalVariables : public IEnvironmentalVariables
{
public:
    std::string getVariable(const std::string& name) const override;
    std::vector<std::string> listPrefixed(const std::string& prefix) const override;

    // The process-wide instance.
    static const EnvironmentalVariables& instance();
};

// The variable name of a setting path: "VQ_" + path with '.' as '_' and every non-ASCII character as '*'.
std::string makeEnvironmentName(std::string_view path);

// Expands %VARIABLE% references; an unset variable's reference stays as written. Always set.
std::optional<std::string>
expandEnvironmentPath(std::string_view text,
                      const IEnvironmentalVariables& environment = EnvironmentalVariables::instance());
}  // namespace utils
