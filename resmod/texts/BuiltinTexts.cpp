#include "resmod/texts/BuiltinTexts.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/SubstitutionTable.h"
#include "resmod/texts/TextContainer.h"
#include "resmod/texts/TextEncoding.h"
#include "resmod/texts/WideFormatter.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kNoSubstitute = 0xFFFFFFFF;
constexpr std::uint32_t kPatternText = 0x07000001;

constexpr std::pair<std::uint32_t, std::uint32_t> kTextAliases[] = {
    {0x0700003B, 0x0702003E}, {0x0700003C, 0x0702003D}, {0x07020006, 0x07100034}, {0x07020007, 0x0711000C},
    {0x07020009, 0x0711000D}, {0x0702000B, 0x0711000E}, {0x07020015, 0x07000050}, {0x07020019, 0x0710002B},
    {0x0702001A, 0x07110013}, {0x0702001B, 0x07100031}, {0x0702001F, 0x07100012}, {0x07020020, 0x07100021},
    {0x07020021, 0x07110015}, {0x07020022, 0x07110010}, {0x07020024, 0x07100032}, {0x07020025, 0x07110011},
    {0x07020027, 0x0711000F}, {0x0702002C, 0x07110019}, {0x0702002E, 0x0711001A}, {0x0702002F, 0x0711001B},
    {0x07020030, 0x0710004F}, {0x07020031, 0x07100050}, {0x07020032, 0x0710005A}, {0x07020033, 0x07100051},
    {0x07020034, 0x07100052}, {0x07020035, 0x07100049}, {0x07020036, 0x0710004A}, {0x07020037, 0x0710004B},
    {0x07020038, 0x0710004C}, {0x07020039, 0x0710004D}, {0x0702003A, 0x0710004E}, {0x0702003C, 0x0710005C},
    {0x07020040, 0x0711003C}, {0x07020045, 0x0710002C}, {0x071000D7, 0x0702000D}, {0x071000D8, 0x0702000C},
    {0x07110020, 0x07000050}, {0x131D003E, 0x0716003C}, {0x131D003F, 0x07160052},
};

struct ComposedText
{
    std::uint32_t textId;
    bool withDetails;
    std::uint32_t formatItem;
    std::size_t argumentCount;
};

constexpr ComposedText kComposedTexts[] = {
    {0x0E000059, true, 0x0E010000, 5},
    {0x0E000062, false, 0x0E010000, 5},
    {0x0E00005A, true, 0x0E010001, 4},
    {0x0E000063, false, 0x0E010001, 4},
};
struct Placeholder
{
    const char* name;
    // 0: the placeholder stays for the caller to fill.
    std::uint32_t textId;
};

struct PageTemplate
{
    std::uint32_t templateId;
    std::uint32_t skeleton;
    std::vector<Placeholder> placeholders;
};

const std::vector<PageTemplate>& pageTemplates()
{
    static const std::vector<PageTemplate> templates = [] {
        const std::vector<Placeholder> blocked = {
            {"%STR_TITLE%", 0x09120012},    {"%STR_TITLE2%", 0x09120013},       {"%STR_MSG%", 0x09120014},
            {"%STR_MSG2%", 0x09120015},     {"%STR_SHOW_DETAILS%", 0x09120016}, {"%STR_SHOW_DETAILS2%", 0x09120017},
            {"%STR_PARENTAL%", 0x09120018}, {"%STR_CATEGORY%", 0x0912000A},     {"%STR_BLOCKED_BY%", 0},
            {"%STR_LINK%", 0x09120019},     {"%STR_LINK_NAME%", 0x0912001A},    {"%STR_GO_BACK%", 0x0912001B},
        };
        std::vector<Placeholder> blockedBy = blocked;
        blockedBy[8].textId = 0x0912001C;
        return std::vector<PageTemplate>{
            {0x09010000,
             0x09080000,
             {{"%STR_TITLE%", 0x09120006},
              {"%STR_BLOCK%", 0x09120007},
              {"%STR_DETAILS%", 0x09120008},
              {"%STR_WEB_PAGE%", 0x09120009},
              {"%STR_CATEGORY%", 0x0912000A},
              {"%STR_COMMENT%", 0x0912000B},
              {"%STR_MSG%", 0x0912000C},
              {"%STR_LINK_NAME%", 0x0912000D},
              {"%STR_LINK%", 0x0912000E}}},
            {0x09010003,
             0x09080001,
             {{"%STR_TITLE%", 0x09120006},
              {"%STR_BLOCK%", 0x09120007},
              {"%STR_DETAILS%", 0x09120008},
              {"%STR_WEB_PAGE%", 0x09120009},
              {"%STR_EXCEPTION%", 0x0912000F},
              {"%STR_COMMENT%", 0x0912000B},
              {"%STR_MSG%", 0x09120010},
              {"%STR_LINK_NAME%", 0x0912000D},
              {"%STR_LINK%", 0x0912000E}}},
            {0x09010004,
             0x09080002,
             {{"%STR_TITLE%", 0x09120011},
              {"%STR_BLOCK%", 0x09120007},
              {"%STR_DETAILS%", 0x09120008},
              {"%STR_WEB_PAGE%", 0x09120009},
              {"%STR_CATEGORY%", 0x0912000A},
              {"%STR_COMMENT%", 0x0912000B},
              {"%STR_MSG%", 0x0912000C}}},
            {0x09010005,
             0x09080003,
             {{"%STR_TITLE%", 0x09120011},
              {"%STR_BLOCK%", 0x09120007},
              {"%STR_DETAILS%", 0x09120008},
              {"%STR_WEB_PAGE%", 0x09120009},
              {"%STR_EXCEPTION%", 0x0912000F},
              {"%STR_COMMENT%", 0x0912000B},
              {"%STR_MSG%", 0x09120010}}},
            {0x09010007, 0x09080004, blocked},
            {0x09010008, 0x09080004, blockedBy},
        };
    }();
    return templates;
}

constexpr std::size_t kLargestInsertedText = 1023;
constexpr char kCategoryList[] = "%CATEGORY_LIST%";

constexpr std::uint32_t kFirstArgument = 0x0E100000;
constexpr std::uint32_t kDetailsText = 0x0E100005;
}  // namespace

std::uint32_t BuiltinTexts::substitutedText(std::uint32_t textId, std::uint32_t lcid, std::uint32_t form,
                                            std::u16string& out) const
{
    return m_container.getText(substituteTextId(textId), lcid, form, out);
}

std::uint32_t BuiltinTexts::aliasText(std::uint32_t textId, std::uint32_t lcid, std::uint32_t form,
                                      std::u16string& out) const
{
    out.clear();
    const std::uint32_t family = textId >> 24;
    const std::uint32_t sub = (textId >> 16) & 0xFF;
    if (family == 7 && (sub == 0x17 || sub == 0x18))
    {
        const std::uint32_t base = (sub == 0x17 ? 0x07140000u : 0x07150000u) | (textId & 0xFFFF);
        std::u16string argument;
        std::u16string pattern;
        if (const std::uint32_t answer = substitutedText(base, lcid, form, argument); answer != reply::kSuccess)
            return answer;
        if (const std::uint32_t answer = substitutedText(kPatternText, lcid, form, pattern); answer != reply::kSuccess)
            return answer;
        // The pattern is container data: it is applied by our own formatter, which checks it against its argument.
        const std::array arguments{FormatArgument::of(argument)};
        auto composed = formatWide(pattern, arguments);
        if (!composed)
            return reply::kUndecodable;
        out = std::move(*composed);
        return reply::kSuccess;
    }
    for (const auto& [requested, substitute] : kTextAliases)
    {
        if (requested == textId)
            return substitute == kNoSubstitute ? reply::kNoSuchText : substitutedText(substitute, lcid, form, out);
    }
    return reply::kNoSuchText;
}

std::uint32_t BuiltinTexts::pageTemplate(std::uint32_t templateId, std::uint32_t lcid, std::string& out) const
{
    out.clear();
    const PageTemplate* page = nullptr;
    for (const PageTemplate& candidate : pageTemplates())
    {
        if (candidate.templateId == templateId)
            page = &candidate;
    }
    if (page == nullptr)
        return reply::kNoSuchText;
    BoundaryVector<std::uint8_t> skeleton{nullptr, 0, 0, &moduleAllocator()};
    const std::uint32_t answer = m_container.getItemBytes(substituteTextId(page->skeleton), lcid, skeleton);
    std::string text;
    if (answer == reply::kSuccess && skeleton.count != 0)
        text.assign(reinterpret_cast<const char*>(skeleton.data), skeleton.count);
    releaseVector(skeleton);
    if (answer != reply::kSuccess)
        return answer;

    std::vector<std::string> values;
    std::size_t room = text.size() + 1;
    for (const Placeholder& placeholder : page->placeholders)
    {
        std::u16string value = placeholder.textId == 0 ? utf8ToWide(kCategoryList) : std::u16string();
        if (placeholder.textId != 0)
        {
            if (const std::uint32_t fetched = substitutedText(placeholder.textId, lcid, 1, value);
                fetched != reply::kSuccess)
                return fetched;
        }
        values.push_back(wideToUtf8(value));
        const bool countsTwice = page->skeleton == 0x09080004 && (std::string_view(placeholder.name) == "%STR_MSG%" ||
                                                                  std::string_view(placeholder.name) == "%STR_MSG2%");
        room += (values.back().size() + 1) * (countsTwice ? 2 : 1);
    }
    // Each placeholder is replaced everywhere while the page stays within the room computed above; an inserted text
    // is never scanned again, and a text too long for a page leaves its placeholder.
    for (std::size_t i = 0; i < page->placeholders.size(); ++i)
    {
        const std::string_view name = page->placeholders[i].name;
        const std::string& value = values[i];
        if (value.size() > kLargestInsertedText)
            continue;
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
        {
            if (text.size() - name.size() + value.size() + 1 > room)
                break;
            text.replace(at, name.size(), value);
            at += value.size();
        }
    }
    out = std::move(text);
    return reply::kSuccess;
}

std::uint32_t BuiltinTexts::composedText(std::uint32_t textId, std::uint32_t lcid, std::uint32_t form,
                                         std::u16string& out) const
{
    out.clear();
    const ComposedText* row = nullptr;
    for (const ComposedText& candidate : kComposedTexts)
    {
        if (candidate.textId == textId)
            row = &candidate;
    }
    if (row == nullptr)
        return reply::kNoSuchText;
    BoundaryVector<std::uint8_t> format{nullptr, 0, 0, &moduleAllocator()};
    std::uint32_t answer = m_container.getItemBytes(substituteTextId(row->formatItem), 1033, format);
    std::u16string formatText;
    if (answer == reply::kSuccess)
        formatText = utf8ToWide(std::string_view(reinterpret_cast<const char*>(format.data), format.count));
    releaseVector(format);
    if (answer != reply::kSuccess)
        return answer;
    std::vector<std::u16string> texts(row->argumentCount);
    for (std::size_t i = 0; i < row->argumentCount; ++i)
    {
        answer = substitutedText(kFirstArgument + static_cast<std::uint32_t>(i), lcid, form, texts[i]);
        if (answer != reply::kSuccess)
            return answer;
        if (i == 1 && row->withDetails)
        {
            std::u16string details;
            answer = substitutedText(kDetailsText, lcid, 2, details);
            if (answer != reply::kSuccess)
                return answer;
            texts[i] += u"&#x0D;&#x0A;";
            texts[i] += details;
        }
    }
    std::vector<FormatArgument> arguments;
    for (const std::u16string& text : texts)
        arguments.push_back(FormatArgument::of(std::u16string_view(text)));
    auto composed = formatWide(formatText, arguments);
    if (!composed || composed->empty())
        return reply::kUndecodable;
    out = std::move(*composed);
    return reply::kSuccess;
}
}  // namespace resmod
