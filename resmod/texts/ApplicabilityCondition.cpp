#include "resmod/texts/ApplicabilityCondition.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "resmod/texts/TextEncoding.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kHomeFlag = 0x2;
constexpr std::uint32_t kEndpointFlag = 0x8;
constexpr std::uint32_t kServerFlag = 0x800;
constexpr std::uint32_t kConsoleKind = 3;
constexpr std::uint32_t kWindowsFamily = 3;

struct Parts
{
    std::string_view attribute;
    std::string_view op;
    std::string_view value;
};

std::optional<Parts> splitConditionText(std::string_view text) noexcept
{
    const auto first = text.find(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    const auto second = text.find(' ', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    Parts parts{text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1)};
    if (parts.attribute.empty() || parts.op.empty() || parts.value.empty())
        return std::nullopt;
    return parts;
}

std::optional<ConditionOperator> parseConditionOperator(std::string_view token) noexcept
{
    constexpr std::pair<std::string_view, ConditionOperator> kOperators[] = {
        {"<", ConditionOperator::Less},      {"<=", ConditionOperator::LessOrEqual},
        {">", ConditionOperator::Greater},   {">=", ConditionOperator::GreaterOrEqual},
        {"!=", ConditionOperator::NotEqual}, {"==", ConditionOperator::Equal},
        {"=~", ConditionOperator::Matches},  {"!~", ConditionOperator::NotMatches},
    };
    for (const auto& [text, op] : kOperators)
    {
        if (token == text)
            return op;
    }
    return std::nullopt;
}

std::uint32_t parseOsName(std::string_view name) noexcept
{
    constexpr std::pair<std::string_view, std::uint32_t> kNames[] = {
        {"Windows", 3},    {"Linux", 4},       {"Mac", 0x104},     {"FreeBSD", 0x204},
        {"NetBSD", 0x304}, {"OpenBSD", 0x404}, {"Solaris", 0x504}, {"Android", 5},
    };
    for (const auto& [text, value] : kNames)
    {
        if (name == text)
            return value;
    }
    return 0;
}

std::uint64_t narrowVersion(std::string_view text)
{
    std::u16string wide;
    for (const char c : text)
        wide.push_back(static_cast<unsigned char>(c));
    // The fourth component of a condition's version is always 0.
    return parsePackedVersion(wide) & ~std::uint64_t{0xFFFF};
}

bool compareVersions(ConditionOperator op, std::uint64_t product, std::uint64_t wanted) noexcept
{
    switch (op)
    {
    case ConditionOperator::Less:
        return product < wanted;
    case ConditionOperator::LessOrEqual:
        return product <= wanted;
    case ConditionOperator::Greater:
        return product > wanted;
    case ConditionOperator::GreaterOrEqual:
        return product >= wanted;
    default:
        return false;
    }
}
}  // namespace

std::unique_ptr<ApplicabilityCondition> ApplicabilityCondition::always()
{
    auto condition = std::unique_ptr<ApplicabilityCondition>(new ApplicabilityCondition(Kind::Always));
    condition->m_valid = true;
    return condition;
}

std::unique_ptr<ApplicabilityCondition>
ApplicabilityCondition::set(Kind kind, std::vector<std::unique_ptr<ApplicabilityCondition>> members)
{
    auto condition = std::unique_ptr<ApplicabilityCondition>(new ApplicabilityCondition(kind));
    condition->m_valid = true;
    for (auto& member : members)
    {
        if (member)
            condition->m_members.push_back(std::move(member));
    }
    return condition;
}

std::unique_ptr<ApplicabilityCondition> ApplicabilityCondition::parse(std::string_view text)
{
    const auto parts = splitConditionText(text);
    Kind kind = Kind::AppType;
    if (parts)
    {
        if (parts->attribute == "App.Version")
            kind = Kind::AppVersion;
        else if (parts->attribute == "App.CodebaseVersion")
            kind = Kind::CodebaseVersion;
        else if (parts->attribute == "App.ProductType")
            kind = Kind::ProductType;
        else if (parts->attribute == "App.PackageId")
            kind = Kind::PackageId;
        else if (parts->attribute == "OS.Type")
            kind = Kind::OsType;
    }
    auto condition = std::unique_ptr<ApplicabilityCondition>(new ApplicabilityCondition(kind));
    const auto op = parts ? parseConditionOperator(parts->op) : std::nullopt;
    if (!op)
        return condition;
    condition->m_operator = *op;
    const std::string_view value = parts->value;
    switch (kind)
    {
    case Kind::AppType: {
        constexpr std::string_view kTypes[] = {"Home", "Endpoint", "Business", "Server", "TALISO"};
        for (std::uint32_t i = 0; i < std::size(kTypes); ++i)
        {
            if (value == kTypes[i])
            {
                condition->m_value = i;
                condition->m_valid = true;
            }
        }
        break;
    }
    case Kind::AppVersion:
    case Kind::CodebaseVersion:
        condition->m_version = narrowVersion(value);
        condition->m_valid = true;
        break;
    case Kind::ProductType: {
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        condition->m_pattern =
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(value.data()), value.size(), 0, &error, &errorOffset, nullptr);
        condition->m_valid = condition->m_pattern != nullptr;
        break;
    }
    case Kind::PackageId: {
        const std::string list(value.substr(1));
        std::size_t at = 0;
        for (;;)
        {
            const std::size_t next = list.find(", ", at);
            const std::string piece = list.substr(at, next == std::string::npos ? std::string::npos : next - at);
            condition->m_packages.push_back(static_cast<std::int32_t>(std::strtol(piece.c_str(), nullptr, 10)));
            if (next == std::string::npos)
                break;
            at = next + 2;
        }
        condition->m_valid = true;
        break;
    }
    case Kind::OsType:
        condition->m_value = parseOsName(value);
        condition->m_valid = true;
        break;
    default:
        break;
    }
    return condition;
}

ApplicabilityCondition::~ApplicabilityCondition()
{
    if (m_pattern != nullptr)
        pcre2_code_free(m_pattern);
}

ApplicabilityCondition::Subject ApplicabilityCondition::subjectOf(const PropertyList& list) const
{
    Subject subject;
    if (const auto wide = list.find(0x00062F0F); wide && wide->size() >= 8)
        std::memcpy(&subject.flags, wide->data(), sizeof(subject.flags));
    if (subject.flags == 0)
    {
        if (const auto narrow = list.find(0x00052EF7); narrow && narrow->size() >= 4)
        {
            std::uint32_t value = 0;
            std::memcpy(&value, narrow->data(), sizeof(value));
            subject.flags = value;
        }
    }
    if (const auto kind = list.find(0x00052EED); kind && kind->size() >= 4)
    {
        subject.hasKind = true;
        std::memcpy(&subject.productKind, kind->data(), sizeof(subject.productKind));
    }
    if (const auto text = list.find(0x000E2EEC); text && text->size() >= 2)
        subject.kindText = propertyText(*text);
    const std::uint32_t versionId = m_kind == Kind::CodebaseVersion ? 0x000E2F0C : 0x000E2EE2;
    if (const auto version = list.find(versionId); version && version->size() >= 2)
        subject.version = parsePackedVersion(propertyText(*version));
    if (const auto type = list.find(0x000E2EF8))
    {
        subject.hasProductType = true;
        if (type->size() >= 2)
            subject.productType = propertyText(*type);
    }
    if (const auto package = list.find(0x00052F11))
    {
        subject.hasPackage = true;
        if (package->size() >= 4)
            std::memcpy(&subject.packageId, package->data(), sizeof(subject.packageId));
    }
    if (const auto os = list.find(0x00052EE1); os && os->size() >= 4)
        std::memcpy(&subject.osType, os->data(), sizeof(subject.osType));
    return subject;
}

ApplicabilityCondition::Subject ApplicabilityCondition::hostSubject() const
{
    const ProductInfo& info = productInfo();
    Subject subject;
    subject.host = true;
    subject.flags = info.flags;
    subject.hasKind = true;
    subject.productKind = info.productKind;
    subject.kindText = info.kindText;
    subject.version = m_kind == Kind::CodebaseVersion ? info.codebaseVersion : info.appVersion;
    subject.hasProductType = true;
    subject.productType = info.productType;
    subject.hasPackage = true;
    subject.packageId = info.packageId;
    subject.osType = info.osType;
    return subject;
}

bool ApplicabilityCondition::holdsFor(const PropertyList& list) const
{
    if (m_kind == Kind::AllOf || m_kind == Kind::AnyOf)
    {
        for (const auto& member : m_members)
        {
            if (member->holdsFor(list) == (m_kind == Kind::AnyOf))
                return m_kind == Kind::AnyOf;
        }
        return m_kind == Kind::AllOf;
    }
    return evaluate(subjectOf(list), &list);
}

bool ApplicabilityCondition::holdsForHost() const
{
    if (m_kind == Kind::AllOf || m_kind == Kind::AnyOf)
    {
        for (const auto& member : m_members)
        {
            if (member->holdsForHost() == (m_kind == Kind::AnyOf))
                return m_kind == Kind::AnyOf;
        }
        return m_kind == Kind::AllOf;
    }
    return evaluate(hostSubject(), nullptr);
}

bool ApplicabilityCondition::evaluate(const Subject& subject, const PropertyList*) const
{
    if (m_kind == Kind::Always)
        return true;
    if (!m_valid)
        return false;
    switch (m_kind)
    {
    case Kind::AppType: {
        bool test = false;
        switch (m_value)
        {
        case 0:
            test = (subject.flags & kHomeFlag) != 0;
            break;
        case 1:
            test = (subject.flags & kEndpointFlag) != 0 && (subject.flags & kServerFlag) == 0;
            break;
        case 2:
            test = (subject.flags & (kEndpointFlag | kServerFlag)) != 0;
            break;
        case 3:
            test = (subject.flags & kServerFlag) != 0;
            break;
        default:
            test = subject.hasKind && subject.productKind == kConsoleKind && subject.kindText == u"Server";
            break;
        }
        return m_operator == ConditionOperator::Equal ? test : !test;
    }
    case Kind::AppVersion:
    case Kind::CodebaseVersion:
        if (subject.host && subject.version == 0)
            return false;
        return compareVersions(m_operator, subject.version, m_version);
    case Kind::ProductType: {
        if (!subject.hasProductType)
            return false;
        const std::string text = wideToUtf8(subject.productType);
        // Every evaluation has its own match data: evaluations run on many threads at once.
        pcre2_match_data* match = pcre2_match_data_create_from_pattern(m_pattern, nullptr);
        const int found = match != nullptr ? pcre2_match(m_pattern, reinterpret_cast<PCRE2_SPTR>(text.data()),
                                                         text.size(), 0, 0, match, nullptr)
                                           : -1;
        if (match != nullptr)
            pcre2_match_data_free(match);
        return m_operator == ConditionOperator::Matches ? found > 0 : found <= 0;
    }
    case Kind::PackageId: {
        if (!subject.hasPackage)
            return false;
        bool found = false;
        for (const std::int32_t id : m_packages)
            found = found || static_cast<std::uint32_t>(id) == subject.packageId;
        return m_operator == ConditionOperator::Matches ? found : !found;
    }
    case Kind::OsType: {
        if (m_value == 0)
            return false;
        const bool same =
            (m_value == kWindowsFamily && (subject.osType & 0xFF) == kWindowsFamily) || m_value == subject.osType;
        return m_operator == ConditionOperator::Equal ? same : !same;
    }
    default:
        return false;
    }
}
}  // namespace resmod
