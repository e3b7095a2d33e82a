#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace rules
{

class ISqlTranslationContext;

// A text column compared as written. `valueTemplate` is empty or a format in which "{0}" stands for the
// escaped rule value (its percent signs are LIKE wildcards).
struct CaseSensitiveTextAccess
{
    std::string column;
    std::string valueTemplate;
};

// A text column compared ignoring case; fields as for the case-sensitive kind.
struct CaseInsensitiveTextAccess
{
    std::string column;
    std::string valueTemplate;
};

// An integer SQL expression (numbers, enumerations, text lengths).
struct ScalarAccess
{
    std::string column;
};

// A path stored in parts: the location kind, the directory (ending with the separator, or a whole
// directory path when there is no file name column) and, for files, the file name.
struct PathAccess
{
    std::string locationKindColumn;
    std::string directoryColumn;
    std::optional<std::string> fileNameColumn;
};

// An IPv4 address stored as text.
struct IpV4Access
{
    std::string column;
};

// An IPv6 address stored as text.
struct IpV6Access
{
    std::string column;
};

// A complete boolean SQL condition that is true when the flag is set.
struct PredicateAccess
{
    std::string expression;
};

// A flag that is always set.
struct AlwaysTrueAccess
{
};

// A flag that is never set.
struct AlwaysFalseAccess
{
};

// A digest column compared with a binary literal.
struct BinaryAccess
{
    std::string column;
};

// Where and how a property can be read in SQL: built by a provider's SQL translator and lent to a
// comparator for one call. The alternative's position is its kind number.
struct SQLPropertyAccessStatement
{
    using Access = std::variant<CaseSensitiveTextAccess,    // 0
                                CaseInsensitiveTextAccess,  // 1
                                ScalarAccess,               // 2
                                PathAccess,                 // 3
                                IpV4Access,                 // 4
                                IpV6Access,                 // 5
                                PredicateAccess,            // 6
                                AlwaysTrueAccess,           // 7
                                AlwaysFalseAccess,          // 8
                                BinaryAccess>;              // 9

    Access access;
    // The context of the translation; gives the connection and the macro expansion.
    const ISqlTranslationContext* context = nullptr;

    std::size_t kind() const noexcept { return access.index(); }
};

}  // namespace rules
