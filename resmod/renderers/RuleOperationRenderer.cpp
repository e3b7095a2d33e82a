#include "resmod/renderers/RuleOperationRenderer.h"

#include <array>
#include <climits>
#include <cstring>
#include <optional>

#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/SubstitutionTable.h"
#include "resmod/texts/WideFormatter.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kRuleTitle = 0x0502000C;
constexpr std::uint32_t kRuleHiddenTitle = 0x05020001;
constexpr std::uint32_t kPropertyForm = 0x00010014;
constexpr std::uint64_t kRuleFixedPart = 56;
constexpr std::size_t kRuleCells = 10;
constexpr std::size_t kRuleTextUnits = 255;
constexpr std::size_t kLongestHash = 32;
constexpr std::uint32_t kRuleFillFailed = 18004;
constexpr std::uint32_t kUnknownRuleText = 0x04000000;
constexpr std::uint32_t kNoRuleNumberText = 0x33000009;

namespace prop
{
constexpr std::uint32_t kEventKind = 0x0001000B;
constexpr std::uint32_t kSeverity = 0x0001000D;
constexpr std::uint32_t kOperation = 0x00010010;
constexpr std::uint32_t kDecision = 0x0001000A;
constexpr std::uint32_t kResult = 0x00000013;
constexpr std::uint32_t kApplication = 4;
constexpr std::uint32_t kTarget = 5;
constexpr std::uint32_t kSecondTarget = 6;
constexpr std::uint32_t kRuleName = 18;
constexpr std::uint32_t kEventId = 2;
constexpr std::uint32_t kRuleCodes = 0x00030011;
constexpr std::uint32_t kSourceHash = 0x0003001E;
constexpr std::uint32_t kSourceHashOlder = 0x0003001B;
constexpr std::uint32_t kSecondHash = 0x00030020;
constexpr std::uint32_t kSecondHashOlder = 0x0003001F;
constexpr std::uint32_t kUser = 0x1A;
constexpr std::uint32_t kUserSid = 0x21;
constexpr std::uint32_t kUserUpn = 0x22;
}  // namespace prop

constexpr CodeText kRuleCodeTexts[] = {
    {1, 0x0400002D},          {0xF0002000, 0x04000036}, {0xF0003002, 0x0400003F}, {2, 0x0400002E},
    {0x6004, 0x04000037},     {0xF0002001, 0x04000038}, {0xF0003003, 0x04000040}, {3, 0x0400002F},
    {0xF0003004, 0x04000045}, {0x100E, 0x04000044},     {0xF0002002, 0x0400003D}, {0x8006, 0x04000046},
    {0xF0001001, 0x04000031}, {0xF0005000, 0x0400003C}, {0x8011, 0x04000048},     {0xF0001002, 0x04000032},
    {0xF0005001, 0x04000039}, {0x800C, 0x04000047},     {0xF0001003, 0x04000033}, {0xF0003000, 0x0400003A},
    {0x8014, 0x04000049},     {0xF0001004, 0x04000034}, {0xF0001005, 0x04000035},
};

void appendProperty(std::vector<std::uint8_t>& out, std::uint32_t id, const void* value, std::size_t size)
{
    const std::uint32_t header[2] = {id, static_cast<std::uint32_t>(size)};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(header);
    out.insert(out.end(), bytes, bytes + sizeof(header));
    const auto* data = static_cast<const std::uint8_t*>(value);
    out.insert(out.end(), data, data + size);
}

std::uint32_t ruleWord(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint32_t>(at).value_or(0);
}

// The properties a renderer reads: the converted list, or the record itself.
struct RuleProperties
{
    std::vector<std::uint8_t> converted;
    PropertyList list;

    std::uint32_t u32(std::uint32_t id) const { return list.u32(id, 0); }
    std::u16string text(std::uint32_t id) const
    {
        std::u16string value;
        readPropertyText(list, id, value);
        return value;
    }
};

std::optional<RuleProperties> rulePropertiesOf(const RecordView& record)
{
    RuleProperties properties;
    if (!RuleOperationRenderer::upgradeRuleRecord(record, properties.converted))
        return std::nullopt;
    properties.list = properties.converted.empty()
                          ? PropertyList{record.data, record.size}
                          : PropertyList{properties.converted.data(), properties.converted.size()};
    return properties;
}

std::uint32_t ruleSeverity(const RuleProperties& properties)
{
    const std::uint32_t kind = properties.u32(prop::kEventKind);
    if (kind == 0x6008 || kind == 0x100E)
        return 0xA0000000;
    const std::uint32_t severity = properties.u32(prop::kSeverity);
    return severity != 0 ? severity : 0x10000000;
}

// The rule's text number behind a leading '@', read as the C library reads a decimal long, saturated to 32 bits.
struct RuleNumber
{
    bool present = false;
    bool saturated = false;
    std::uint32_t textId = kNoText;
};

RuleNumber ruleNumberOf(const std::u16string& name)
{
    RuleNumber number;
    if (name.empty() || name[0] != u'@')
        return number;
    number.present = true;
    std::size_t at = 1;
    while (at < name.size() && (name[at] == u' ' || (name[at] >= u'\t' && name[at] <= u'\r')))
        ++at;
    bool negative = false;
    if (at < name.size() && (name[at] == u'+' || name[at] == u'-'))
        negative = name[at++] == u'-';
    std::int64_t value = 0;
    for (; at < name.size() && name[at] >= u'0' && name[at] <= u'9'; ++at)
    {
        value = value * 10 + (name[at] - u'0');
        if (value > static_cast<std::int64_t>(INT32_MAX) + 1)
            value = static_cast<std::int64_t>(INT32_MAX) + 1;
    }
    const std::int64_t signedValue = negative ? -value : std::min<std::int64_t>(value, INT32_MAX);
    const auto n = static_cast<std::int32_t>(std::max<std::int64_t>(signedValue, INT32_MIN));
    number.saturated = n == INT32_MAX || n == INT32_MIN;
    number.textId = number.saturated ? kNoRuleNumberText : static_cast<std::uint32_t>(n) | 0x06000000;
    return number;
}

std::uint32_t ruleActionTextId(const RuleProperties& properties)
{
    const std::uint32_t kind = properties.u32(prop::kEventKind);
    const bool special = kind == 0xF0001000 || kind == 0xF0003001;
    const std::uint32_t decision = properties.u32(prop::kDecision) & 3;
    const bool allowed =
        decision == 1 || decision == 2 ? decision == 1 : static_cast<std::int32_t>(properties.u32(prop::kResult)) < 0;
    if (allowed)
        return special ? 0x05020005 : 0x33000000;
    return special ? 0x05020006 : 0x33000001;
}

// The bytes of the first of two hash properties that has any; none when neither has or the hash is too long.
std::optional<std::span<const std::uint8_t>> hashBytes(const RuleProperties& properties, std::uint32_t first,
                                                       std::uint32_t second, bool& tooLong)
{
    tooLong = false;
    for (const std::uint32_t id : {first, second})
    {
        const auto value = properties.list.find(id);
        if (value && !value->empty())
        {
            tooLong = value->size() > kLongestHash;
            return tooLong ? std::nullopt : value;
        }
    }
    return std::nullopt;
}

std::u16string hashTextOfProperties(const RuleProperties& properties, std::uint32_t first, std::uint32_t second)
{
    bool tooLong = false;
    const auto bytes = hashBytes(properties, first, second, tooLong);
    return bytes ? upperHexText(bytes->data(), bytes->size()) : std::u16string();
}

std::optional<std::u16string> copiedRuleText(std::uint32_t textId, std::uint32_t lcid)
{
    std::u16string text;
    if (loadLocalizedText(textId, lcid, text) != reply::kSuccess || text.size() > kRuleTextUnits)
        return std::nullopt;
    return text;
}
}  // namespace

bool RuleOperationRenderer::upgradeRuleRecord(const RecordView& record, std::vector<std::uint8_t>& out)
{
    out.clear();
    if (ruleWord(record, 0) == kPropertyForm)
        return true;
    for (const auto& [id, at] : {std::pair{prop::kEventKind, 20}, std::pair{prop::kOperation, 24},
                                 std::pair{prop::kResult, 52}, std::pair{prop::kDecision, 40}})
    {
        const std::uint32_t value = ruleWord(record, at);
        appendProperty(out, id, &value, sizeof(value));
    }
    for (const auto& [id, at] : {std::pair{prop::kApplication, 16}, std::pair{prop::kTarget, 36},
                                 std::pair{prop::kRuleName, 44}, std::pair{prop::kSecondTarget, 48}})
    {
        const std::u16string text = record.string(ruleWord(record, at));
        appendProperty(out, id, text.c_str(), 2 * (text.size() + 1));
    }
    const std::uint32_t codes = ruleWord(record, 32);
    const std::uint32_t codesAt = ruleWord(record, 28);
    if (codes != 0)
    {
        if (!record.isByteRange(codesAt, 4ull * codes))
            return false;
        appendProperty(out, prop::kRuleCodes, record.data + codesAt, 4ull * codes);
    }
    const std::uint64_t fixedPart = ruleWord(record, 0);
    if (fixedPart >= 96 && record.size >= 96)
    {
        const std::uint32_t severity = ruleWord(record, 76);
        appendProperty(out, prop::kSeverity, &severity, sizeof(severity));
    }
    if (fixedPart >= 104 && record.size >= 104 && ruleWord(record, 100) != 0)
    {
        const std::uint32_t at = ruleWord(record, 96);
        const std::uint32_t length = ruleWord(record, 100);
        // The embedded list must lie inside the record.
        if (!record.contains(at, length))
            return false;
        if (const auto eventId = PropertyList{record.data + at, length}.find(prop::kEventId))
            appendProperty(out, prop::kEventId, eventId->data(), eventId->size());
    }
    return true;
}

bool RuleOperationRenderer::isValidRecord(const RecordView& record) const
{
    if (record.data == nullptr || !record.hasFixedPart(4))
        return false;
    if (ruleWord(record, 0) == kPropertyForm)
    {
        const PropertyList list{record.data, record.size};
        std::u16string text;
        for (const std::uint32_t id : {prop::kApplication, prop::kTarget, prop::kRuleName, prop::kSecondTarget})
        {
            if (!readPropertyText(list, id, text))
                return false;
        }
        return true;
    }
    // The rule code array holds four bytes a code.
    return record.hasFixedPart(kRuleFixedPart) && record.isRequiredString(ruleWord(record, 16)) &&
           record.isRequiredString(ruleWord(record, 36)) && record.isRequiredString(ruleWord(record, 44)) &&
           record.isRequiredString(ruleWord(record, 48)) &&
           record.isByteRange(ruleWord(record, 28), 4ull * ruleWord(record, 32));
}

std::uint32_t RuleOperationRenderer::renderDetails(const RecordView& record, std::uint32_t, std::uint32_t lcid,
                                                   std::uint8_t* out, std::uint64_t capacity, const RenderOption*) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    const auto properties = rulePropertiesOf(record);
    if (!properties)
        return reply::kInvalid;
    DetailTable table(0, kRuleCells);
    table.setFirstRowSeverity(ruleSeverity(*properties));
    table.setCell(0, 0, properties->text(prop::kApplication));

    auto operation = copiedRuleText(properties->u32(prop::kOperation), lcid);
    if (!operation)
        operation = copiedRuleText(kUnknownRuleText, lcid);
    if (!operation)
        return kRuleFillFailed;
    table.setCell(0, 1, *operation);

    std::u16string target = properties->text(prop::kTarget);
    if (properties->u32(prop::kEventKind) == 0x6004)
    {
        const auto format = copiedRuleText(0x05020004, lcid);
        if (!format)
            return kRuleFillFailed;
        const std::u16string second = properties->text(prop::kSecondTarget);
        // The format is container data: our formatter applies it to its two texts, or the cell stays empty.
        target = formatWide(*format, std::array{FormatArgument::of(target), FormatArgument::of(second)}).value_or(u"");
        if (target.size() > kRuleTextUnits)
            target.clear();
    }
    table.setCell(0, 2, target);

    const auto action = copiedRuleText(ruleActionTextId(*properties), lcid);
    if (!action)
        return kRuleFillFailed;
    table.setCell(0, 3, *action);

    const std::u16string name = properties->text(prop::kRuleName);
    const RuleNumber number = ruleNumberOf(name);
    std::u16string nameCell = name;
    if (number.present)
    {
        auto text = number.saturated ? std::nullopt : copiedRuleText(number.textId, lcid);
        nameCell = text ? *text : copiedRuleText(kNoRuleNumberText, lcid).value_or(u"");
    }
    table.setCell(0, 4, nameCell);

    std::u16string codes;
    if (const auto list = properties->list.find(prop::kRuleCodes))
    {
        for (std::size_t at = 0; at + 4 <= list->size(); at += 4)
        {
            std::uint32_t code = 0;
            std::memcpy(&code, list->data() + at, sizeof(code));
            std::uint32_t textId = code == 0xF0003001   ? 0x0400003E
                                   : code == 0xF0001000 ? 0x0400003B
                                                        : codeText(kRuleCodeTexts, code);
            textId = (textId == kNoText ? kUnknownRuleText : textId) | kUnknownRuleText;
            std::u16string text;
            if (loadLocalizedText(textId, lcid, text) != reply::kSuccess &&
                loadLocalizedText(kUnknownRuleText, lcid, text) != reply::kSuccess)
                return kRuleFillFailed;
            if (at > 0)
                codes += u",";
            codes += text;
        }
    }
    table.setCell(0, 5, codes);
    table.setCell(0, 6, hashTextOfProperties(*properties, prop::kSourceHash, prop::kSourceHashOlder));
    table.setCell(0, 7, hashTextOfProperties(*properties, prop::kSecondHash, prop::kSecondHashOlder));
    if (substituteTextId(kRuleTitle) != kRuleHiddenTitle)
    {
        table.setCell(0, 8, properties->text(prop::kUserSid));
        table.setCell(0, 9, properties->text(prop::kUserUpn));
    }
    return finishDetails(table, out, capacity, kRuleCells);
}

std::uint32_t RuleOperationRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                                 const RenderOption*) const
{
    return loadLocalizedText(kRuleTitle, lcid, text);
}

std::vector<const char*> RuleOperationRenderer::getColumnNames() const
{
    return {"Time",           "TimeNanosFraction", "Severity",         "Application",      "Operation", "Target",
            "Action",         "RuleName",          "RuleNameId",       "DetectionEventId", "Handled",   "SourceHash",
            "SourceUserName", "UserSID",           "UserPrincipalName"};
}

bool RuleOperationRenderer::writeRow(const RecordView& record, ExportRow& row, std::uint64_t fileTime,
                                     const RenderOption*) const
{
    if (!isValidRecord(record))
        return false;
    const auto properties = rulePropertiesOf(record);
    if (!properties)
        return false;
    const std::u16string application = properties->text(prop::kApplication);
    const std::u16string target = properties->text(prop::kTarget);
    const std::u16string name = properties->text(prop::kRuleName);
    const RuleNumber number = ruleNumberOf(name);
    const std::u16string user = properties->text(prop::kUser);
    const std::u16string userSid = properties->text(prop::kUserSid);
    const std::u16string userUpn = properties->text(prop::kUserUpn);
    if (!row.writeInt64(static_cast<std::int64_t>(unixSeconds(fileTime))) ||
        !row.writeUInt32(static_cast<std::uint32_t>(fileTime % 10000000 * 100)) ||
        !row.writeUInt32(ruleSeverity(*properties)) || !row.writeWideString(application.c_str()) ||
        !row.writeUInt32(properties->u32(prop::kOperation)) || !row.writeWideString(target.c_str()) ||
        !row.writeUInt32(ruleActionTextId(*properties)) || !row.writeWideString(number.present ? u"" : name.c_str()) ||
        !row.writeUInt32(number.textId))
        return false;
    const std::array<std::uint8_t, 16> noEventId{};
    const auto eventId = properties->list.find(prop::kEventId);
    // A detection event id that is present but empty cannot be written.
    if (!(eventId ? row.writeBase64(eventId->data(), eventId->size()) : row.writeBase64(noEventId.data(), 16)) ||
        !row.writeUInt32(1))
        return false;
    bool tooLong = false;
    const auto hash = hashBytes(*properties, prop::kSourceHash, prop::kSourceHashOlder, tooLong);
    if (tooLong)
        return false;
    const std::u16string hashText = hash ? upperHexText(hash->data(), hash->size()) : std::u16string();
    const std::string hashAscii(hashText.begin(), hashText.end());
    return row.writeBytes(hashAscii.data(), hashAscii.size()) && row.writeWideString(user.c_str()) &&
           row.writeWideString(userSid.c_str()) && row.writeWideString(userUpn.c_str());
}
}  // namespace resmod
