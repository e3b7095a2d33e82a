#pragma once

#include <set>
#include <string>
#include <string_view>

#include "rules/conditions/EComparisonOperator.h"

namespace events
{
class PrefixedPath;
}  // namespace events

namespace rules
{

class ISqlTranslationContext;
struct PathAccess;

// The SQL comparison of one path value with a path stored in parts (location kind, directory and,
// for files, file name). Made for one comparison; operators is, starts, contains and ends.
class PathConditionBuilder
{
public:
    PathConditionBuilder(const events::PrefixedPath& value, const PathAccess& access,
                         const ISqlTranslationContext& context);

    // The conditions of the operator joined with AND, in byte order; refuses other operators.
    std::string build(EComparisonOperator op);

private:
    void addIs();
    void addStarts();
    void addContains();
    void addEnds();

    std::string kindTest() const;
    std::string locatedTest() const;
    std::string fullPathColumn() const;
    // The case-insensitive text comparison of `text` with `column`, without a template.
    std::string textTest(EComparisonOperator op, std::u16string_view text, const std::string& column) const;
    void add(std::string condition);
    bool isPlainKind() const noexcept;
    bool beginsWithSeparator() const noexcept;

    const events::PrefixedPath& m_value;
    const PathAccess& m_access;
    const ISqlTranslationContext& m_context;
    char16_t m_separator;
    std::u16string_view m_path;       // p
    std::u16string_view m_fileName;   // f
    std::u16string_view m_directory;  // d: p without f
    std::set<std::string> m_conditions;
};

}  // namespace rules
