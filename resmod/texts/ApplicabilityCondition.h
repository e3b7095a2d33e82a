#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "resmod/texts/ProductInfo.h"

typedef struct pcre2_real_code_8 pcre2_code_8;

namespace resmod
{
enum class ConditionOperator : std::uint32_t
{
    Less = 0,
    LessOrEqual = 1,
    Greater = 2,
    GreaterOrEqual = 3,
    NotEqual = 4,
    Equal = 5,
    Matches = 6,
    NotMatches = 7,
};

// A test of the product a text is shown for, written as "App.Type == Home", "App.Version >= 17.0",
// "App.CodebaseVersion < 10.60.0", "App.ProductType =~ pattern", "App.PackageId =~ [254]" or "OS.Type != Windows",
// or a set of such tests. It holds for the module's own product (host mode) or for a caller's property list.
class ApplicabilityCondition
{
public:
    enum class Kind
    {
        Always,
        AllOf,
        AnyOf,
        AppType,
        AppVersion,
        CodebaseVersion,
        ProductType,
        PackageId,
        OsType,
    };

    // A condition from its text; a text that does not parse gives a test that never holds.
    static std::unique_ptr<ApplicabilityCondition> parse(std::string_view text);
    static std::unique_ptr<ApplicabilityCondition> always();
    static std::unique_ptr<ApplicabilityCondition> set(Kind kind,
                                                       std::vector<std::unique_ptr<ApplicabilityCondition>> members);

    ~ApplicabilityCondition();
    ApplicabilityCondition(const ApplicabilityCondition&) = delete;
    ApplicabilityCondition& operator=(const ApplicabilityCondition&) = delete;

    bool holdsFor(const PropertyList& list) const;
    bool holdsForHost() const;

private:
    explicit ApplicabilityCondition(Kind kind) noexcept : m_kind(kind) {}

    struct Subject
    {
        std::uint64_t flags = 0;
        bool hasKind = false;
        std::uint32_t productKind = 0;
        std::u16string kindText;
        std::uint64_t version = 0;
        bool hasProductType = false;
        std::u16string productType;
        bool hasPackage = false;
        std::uint32_t packageId = 0;
        std::uint32_t osType = 0;
        bool host = false;
    };
    bool evaluate(const Subject& subject, const PropertyList* list) const;
    Subject subjectOf(const PropertyList& list) const;
    Subject hostSubject() const;

    Kind m_kind;
    ConditionOperator m_operator = ConditionOperator::Equal;
    bool m_valid = false;
    std::uint32_t m_value = 0;
    std::uint64_t m_version = 0;
    std::vector<std::int32_t> m_packages;
    pcre2_code_8* m_pattern = nullptr;
    std::vector<std::unique_ptr<ApplicabilityCondition>> m_members;
};
}  // namespace resmod
