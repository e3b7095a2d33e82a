#pragma once

#include <stdexcept>
#include <string>

namespace rules
{

// A rule, or a part of one, that has no SQL form. The text is a fixed English message.
class UnsupportedRuleSyntax : public std::runtime_error
{
public:
    explicit UnsupportedRuleSyntax(const std::string& message) : std::runtime_error(message) {}
    explicit UnsupportedRuleSyntax(const char* message) : std::runtime_error(message) {}
};

}  // namespace rules
