#include "resmod/texts/MessageHandler.h"

#include <cstring>
#include <string>

#include "resmod/renderers/RendererRegistry.h"
#include "resmod/renderers/TableExport.h"
#include "resmod/runtime/BoundaryContainers.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/CodeTextTables.h"
#include "resmod/texts/LanguageTable.h"
#include "resmod/texts/LookupLists.h"
#include "resmod/texts/MessageText.h"
#include "resmod/texts/SubstitutionTable.h"
#include "resmod/texts/TextContainer.h"
#include "resmod/texts/TextEncoding.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kFindDispatch = 3021;
constexpr std::uint32_t kReportLanguage = 60005;
constexpr std::uint32_t kLanguageRecordSize = 8;

// Text copy-out: the text and its NUL when the buffer holds them, else the needed units and 18002.
std::uint32_t copyWideOut(const std::u16string& text, char16_t* buffer, std::uint64_t* capacity) noexcept
{
    const std::uint64_t needed = text.size() + 1;
    if (buffer == nullptr || *capacity < needed)
    {
        *capacity = needed;
        return reply::kBufferTooSmall;
    }
    std::memcpy(buffer, text.c_str(), needed * sizeof(char16_t));
    return reply::kSuccess;
}

template <typename T>
std::uint32_t copyArrayOut(const T* elements, std::uint64_t count, void* buffer, std::uint64_t* capacity) noexcept
{
    const std::uint64_t available = *capacity;
    *capacity = count;
    if (buffer == nullptr || available < count)
        return reply::kBufferTooSmall;
    if (count != 0)
        std::memcpy(buffer, elements, count * sizeof(T));
    return reply::kSuccess;
}

// The text of an id as the module's own product words it.
std::uint32_t textInto(std::uint32_t textId, std::uint32_t lcid, std::uint32_t form, std::u16string& text)
{
    return textContainer()->getText(substituteTextId(textId), lcid, form, text);
}

// Slot 0 of the messages that name their text: the text id of a NUL-ended name, or none when it is missing.
std::optional<std::uint32_t> namedTextId(const std::uint64_t* slots)
{
    const char* name = slotPointer<const char*>(slots[0]);
    if (name == nullptr)
        return std::nullopt;
    return textIdForName(name);
}

std::uint32_t requestedTextId(const std::uint64_t* slots, bool byName)
{
    return byName ? namedTextId(slots).value_or(kNoTextId) : static_cast<std::uint32_t>(slots[0]);
}

std::uint32_t textForProperties(const std::uint64_t* slots, bool byName, std::u16string& text)
{
    const auto* data = slotPointer<const std::uint8_t*>(slots[2]);
    if (data == nullptr || slots[3] == 0 || (byName && slots[0] == 0))
        return reply::kMissingArgument;
    const PropertyList list{data, slots[3]};
    const std::uint32_t requested = requestedTextId(slots, byName);
    const std::uint32_t textId = textSubstitutionTable().substituteFor(requested, list).value_or(requested);
    return textContainer()->getText(textId, static_cast<std::uint32_t>(slots[1]), 0, text);
}

bool assignModuleText(kmf::WideModuleString& out, const std::u16string& text)
{
    return assignBoundaryString(out, text);
}

bool assignModuleText(kmf::NarrowModuleString& out, const std::u16string& text)
{
    return assignBoundaryString(out, wideToUtf8(text));
}

// The answer of a text lookup, the text handed into the caller's module string (wide as it is, narrow as UTF-8)
// where it was found.
template <typename ModuleString>
std::uint32_t handTextOut(std::uint32_t answer, const std::u16string& text, ModuleString& out)
{
    if (answer != reply::kSuccess)
        return answer;
    return assignModuleText(out, text) ? reply::kSuccess : reply::kNoMemory;
}

template <typename ModuleString>
std::uint32_t textForPropertiesIntoString(const std::uint64_t* slots, bool byName)
{
    auto* out = slotPointer<ModuleString*>(slots[4]);
    if (out == nullptr)
        return reply::kMissingArgument;
    std::u16string text;
    const std::uint32_t answer = textForProperties(slots, byName, text);
    return handTextOut(answer, text, *out);
}

std::uint32_t wideText(const std::uint64_t* slots, std::uint32_t lcid)
{
    auto* buffer = slotPointer<char16_t*>(slots[1]);
    auto* capacity = slotPointer<std::uint64_t*>(slots[2]);
    if (capacity == nullptr)
        return reply::kMissingArgument;
    std::u16string text;
    const std::uint32_t answer = textInto(static_cast<std::uint32_t>(slots[0]), lcid, 1, text);
    return answer == reply::kSuccess ? copyWideOut(text, buffer, capacity) : answer;
}

std::uint32_t itemBytes(const std::uint64_t* slots, std::uint32_t lcid)
{
    auto* buffer = slotPointer<std::uint8_t*>(slots[1]);
    auto* capacity = slotPointer<std::uint64_t*>(slots[2]);
    if (capacity == nullptr)
        return reply::kMissingArgument;
    BoundaryVector<std::uint8_t> bytes{nullptr, 0, 0, &moduleAllocator()};
    const std::uint32_t answer =
        textContainer()->getItemBytes(substituteTextId(static_cast<std::uint32_t>(slots[0])), lcid, bytes);
    const std::uint32_t result =
        answer == reply::kSuccess ? copyArrayOut(bytes.data, bytes.count, buffer, capacity) : answer;
    releaseVector(bytes);
    return result;
}

std::uint32_t listLanguages(const std::uint64_t* slots)
{
    auto* capacity = slotPointer<std::uint64_t*>(slots[1]);
    if (capacity == nullptr)
        return reply::kMissingArgument;
    std::uint16_t codes[kLanguageTable.size()];
    for (std::size_t i = 0; i < kLanguageTable.size(); ++i)
        codes[i] = static_cast<std::uint16_t>(kLanguageTable[i].lcid);
    return copyArrayOut(codes, kLanguageTable.size(), slotPointer<void*>(slots[0]), capacity);
}

std::uint32_t listBlockIds(const std::uint64_t* slots)
{
    auto* capacity = slotPointer<std::uint64_t*>(slots[3]);
    if (capacity == nullptr)
        return reply::kMissingArgument;
    BoundaryVector<std::uint32_t> ids{nullptr, 0, 0, &moduleAllocator()};
    const std::uint32_t answer = textContainer()->listBlockTextIds(static_cast<std::uint8_t>(slots[0]),
                                                                   static_cast<std::uint8_t>(slots[1]), ids);
    std::uint32_t result = answer;
    if (answer == reply::kSuccess)
    {
        std::u16string indices;
        for (std::uint64_t i = 0; i < ids.count; ++i)
            indices.push_back(static_cast<char16_t>(ids.data[i] & 0xFFFF));
        result = copyArrayOut(indices.data(), indices.size(), slotPointer<void*>(slots[2]), capacity);
    }
    releaseVector(ids);
    return result;
}

std::uint32_t currentLanguageCode(const std::uint64_t* slots)
{
    auto* lcidOut = slotPointer<std::uint16_t*>(slots[0]);
    if (lcidOut == nullptr)
        return reply::kMissingArgument;
    const std::uint32_t lcid = textContainer()->currentLanguage();
    *lcidOut = static_cast<std::uint16_t>(lcid);
    auto* buffer = slotPointer<char16_t*>(slots[1]);
    if (buffer == nullptr)
        return reply::kSuccess;
    const Language* language = findLanguage(lcid);
    const char* code = language != nullptr ? language->code : "N/A";
    const std::size_t length = std::strlen(code);
    if (length >= static_cast<std::uint32_t>(slots[2]))
        return reply::kBufferTooSmall;
    for (std::size_t i = 0; i <= length; ++i)
        buffer[i] = static_cast<char16_t>(static_cast<unsigned char>(code[i]));
    return reply::kSuccess;
}

// A text asked for by id or by name.
template <typename ModuleString>
std::uint32_t textIntoString(const std::uint64_t* slots, bool byName)
{
    auto* out = slotPointer<ModuleString*>(slots[3]);
    if (out == nullptr || (byName && slots[0] == 0))
        return reply::kMissingArgument;
    std::u16string text;
    const std::uint32_t answer = textInto(requestedTextId(slots, byName), static_cast<std::uint32_t>(slots[1]),
                                          static_cast<std::uint32_t>(slots[2]), text);
    return handTextOut(answer, text, *out);
}

std::uint32_t messageRecordText(const std::uint64_t* slots)
{
    const auto* record = slotPointer<const std::uint8_t*>(slots[0]);
    auto* out = slotPointer<kmf::WideModuleString*>(slots[1]);
    if (record == nullptr || out == nullptr)
        return reply::kMissingArgument;
    const auto lcid = static_cast<std::uint16_t>(slots[2]);
    if (lcid != 0 && lcid != kSerbianLatinAlias && findLanguage(lcid) == nullptr)
        return reply::kUnknownLanguage;
    std::u16string text;
    const std::uint32_t answer = renderMessageText(*textContainer(), record, lcid, text);
    return handTextOut(answer, text, *out);
}

std::uint32_t namedTextIds(const std::uint64_t* slots)
{
    auto* out = slotPointer<BoundaryVector<std::uint32_t>*>(slots[0]);
    if (out == nullptr)
        return reply::kMissingArgument;
    return listNamedTextIds(*out) ? reply::kSuccess : reply::kNoMemory;
}

std::uint32_t countryCodes(const std::uint64_t* slots)
{
    auto* out = slotPointer<kmf::NarrowModuleString*>(slots[0]);
    if (out == nullptr)
        return reply::kMissingArgument;
    return listCountryCodes(*out) ? reply::kSuccess : reply::kNoMemory;
}

std::uint32_t countryText(const std::uint64_t* slots)
{
    const char* code = slotPointer<const char*>(slots[0]);
    auto* result = slotPointer<std::uint32_t*>(slots[1]);
    if (code == nullptr || result == nullptr)
        return reply::kMissingArgument;
    const std::size_t length = code[0] == '\0' ? 0 : code[1] == '\0' ? 1 : code[2] == '\0' ? 2 : 3;
    *result = countryTextId(std::string_view(code, length));
    return *result != 0 ? reply::kSuccess : reply::kNoSuchText;
}

std::uint32_t reportLanguage(const std::uint64_t* slots)
{
    auto* vector = slotPointer<BoundaryVector<std::uint8_t>*>(slots[0]);
    if (vector == nullptr)
        return reply::kMissingArgument;
    const std::uint32_t record[2] = {kLanguageRecordSize, textContainer()->currentLanguage()};
    return appendToVector(*vector, record, sizeof(record)) ? reply::kSuccess : reply::kNoMemory;
}

std::uint32_t adoptLanguage(const std::uint64_t* slots)
{
    const std::uint64_t handle = slots[0];
    if (handle == 0)
        return reply::kSuccess;
    if (runtime().next == nullptr)
        return reply::kNoHost;
    kmf::ModuleCallback other = nullptr;
    if (const std::uint32_t answer = callNext(kFindDispatch, {handle, slot(&other)}); answer != reply::kSuccess)
        return answer;
    if (other == nullptr)
        return reply::kInvalid;
    BoundaryVector<std::uint8_t> record{nullptr, 0, 0, &moduleAllocator()};
    const std::uint64_t arguments[1] = {slot(&record)};
    std::uint32_t answer = other(kReportLanguage | kmf::kArgumentArrayFlag, arguments);
    if (answer == reply::kSuccess)
    {
        std::uint32_t words[2] = {0, 0};
        if (record.count >= sizeof(words) && record.data != nullptr)
            std::memcpy(words, record.data, sizeof(words));
        answer = record.count >= sizeof(words) && words[0] >= kLanguageRecordSize
                     ? textContainer()->setCurrentLanguage(words[1])
                     : reply::kInvalid;
    }
    releaseVector(record);
    return answer;
}

std::uint32_t textIdOfCodeMessage(const std::uint64_t* slots)
{
    auto* result = slotPointer<std::uint32_t*>(slots[2]);
    if (result == nullptr)
        return reply::kMissingArgument;
    const std::uint32_t kind = static_cast<std::uint32_t>(slots[0]);
    auto textId = textIdOfCode(kind, static_cast<std::uint32_t>(slots[1]));
    if (!textId)
        return reply::kNotHandled;
    // Codes of these kinds are worded for the console where it is the product.
    if (kind == 7 || kind == 9)
        textId = consoleSubstitutionTable().substitute(*textId).value_or(*textId);
    *result = *textId;
    return *textId == kNoTextId ? reply::kNoSuchText : reply::kSuccess;
}

constexpr std::uint32_t kNoRenderer = 18000;

std::uint32_t renderRecord(const std::uint64_t* slots, const RenderOption* options, bool withOptions)
{
    const auto* data = slotPointer<const std::uint8_t*>(slots[1]);
    auto* out = slotPointer<std::uint8_t*>(slots[4]);
    if (data == nullptr || out == nullptr)
        return reply::kMissingArgument;
    if (slots[5] < 16)
        return reply::kBufferTooSmall;
    const RecordRenderer* renderer = rendererForType(static_cast<std::uint32_t>(slots[0]), options);
    if (renderer == nullptr)
        return kNoRenderer;
    const std::uint32_t lcid =
        withOptions ? static_cast<std::uint32_t>(findRenderOption(options, kLanguageOption).value_or(0)) : 0;
    return renderer->renderDetails(RecordView{data, slots[2]}, static_cast<std::uint32_t>(slots[3]), lcid, out,
                                   slots[5], options);
}

std::uint32_t recordTypeText(const std::uint64_t* slots, const RenderOption* options)
{
    auto* capacity = slotPointer<std::uint64_t*>(slots[3]);
    if (capacity == nullptr)
        return reply::kMissingArgument;
    const RecordRenderer* renderer = rendererForType(static_cast<std::uint32_t>(slots[0]), options);
    if (renderer == nullptr)
        return kNoRenderer;
    const std::uint32_t form = static_cast<std::uint32_t>(slots[1]);
    const auto language = findRenderOption(options, kLanguageOption);
    const std::uint32_t lcid = language && *language != 0 ? static_cast<std::uint32_t>(*language)
                               : form == 5 || form == 6   ? 1033
                                                          : 0;
    std::u16string text;
    const std::uint32_t answer = renderer->getTypeText(form, lcid, text, options);
    return answer == reply::kSuccess ? copyWideOut(text, slotPointer<char16_t*>(slots[2]), capacity) : answer;
}

std::uint32_t tableExport(const std::uint64_t* slots)
{
    const auto* data = slotPointer<const std::uint8_t*>(slots[1]);
    const auto* offsets = slotPointer<const std::uint32_t*>(slots[3]);
    auto* capacity = slotPointer<std::uint64_t*>(slots[5]);
    if (data == nullptr || slots[2] == 0 || offsets == nullptr || capacity == nullptr)
        return reply::kMissingArgument;
    const auto* options = slotPointer<const RenderOption*>(slots[6]);
    const RecordRenderer* renderer = rendererForType(static_cast<std::uint32_t>(slots[0]), options);
    if (renderer == nullptr)
        return kNoRenderer;
    std::vector<std::uint8_t> output;
    const std::uint32_t answer = exportTable(*renderer, data, slots[2], offsets, output, options);
    if (answer != reply::kSuccess)
        return answer;
    return copyArrayOut(output.data(), output.size(), slotPointer<void*>(slots[4]), capacity);
}

std::uint32_t dispatchMessage(std::uint32_t message, const std::uint64_t* slots)
{
    switch (message)
    {
    case 18000:
        return textContainer()->setCurrentLanguage(static_cast<std::uint16_t>(slots[0]));
    case 18001:
        return wideText(slots, 0);
    case 18002:
        return itemBytes(slots, 0);
    case 18003:
        return wideText(slots, static_cast<std::uint16_t>(slots[3]));
    case 18004:
        return itemBytes(slots, static_cast<std::uint16_t>(slots[3]));
    case 18005:
        return renderRecord(slots, nullptr, false);
    case 18006:
        return recordTypeText(slots, nullptr);
    case 18007:
        return renderRecord(slots, slotPointer<const RenderOption*>(slots[6]), true);
    case 18008: {
        const std::uint64_t withOptions[5] = {slots[0], slots[1], slots[2], slots[3], slots[4]};
        return recordTypeText(withOptions, slotPointer<const RenderOption*>(slots[4]));
    }
    case 18009:
        return listLanguages(slots);
    case 18010:
        return tableExport(slots);
    case 18012:
        return listBlockIds(slots);
    case 18014:
        return textIdOfCodeMessage(slots);
    case 18015:
        return currentLanguageCode(slots);
    case 18016:
        return messageRecordText(slots);
    case 18017:
        return textIntoString<kmf::WideModuleString>(slots, false);
    case 18018:
        return namedTextIds(slots);
    case 18019:
        return textIntoString<kmf::WideModuleString>(slots, true);
    case 18020:
        return countryCodes(slots);
    case 18021:
        return countryText(slots);
    case 18022:
        return textIntoString<kmf::NarrowModuleString>(slots, false);
    case 18023:
        return textIntoString<kmf::NarrowModuleString>(slots, true);
    case 18024:
        return textForPropertiesIntoString<kmf::WideModuleString>(slots, false);
    case 18025:
        return textForPropertiesIntoString<kmf::WideModuleString>(slots, true);
    case 18026:
        return textForPropertiesIntoString<kmf::NarrowModuleString>(slots, false);
    case 18027:
        return textForPropertiesIntoString<kmf::NarrowModuleString>(slots, true);
    case 60001:
        return adoptLanguage(slots);
    case kReportLanguage:
        return reportLanguage(slots);
    default:
        return reply::kNotHandled;
    }
}
}  // namespace

std::size_t directSlotCount(std::uint32_t message) noexcept
{
    switch (message)
    {
    case 18000:
    case 18018:
    case 18020:
    case 60001:
    case 60005:
        return 1;
    case 18009:
    case 18021:
        return 2;
    case 18001:
    case 18002:
    case 18013:
    case 18014:
    case 18015:
    case 18016:
        return 3;
    case 18003:
    case 18004:
    case 18006:
    case 18012:
    case 18017:
    case 18019:
    case 18022:
    case 18023:
        return 4;
    case 18008:
    case 18024:
    case 18025:
    case 18026:
    case 18027:
        return 5;
    case 18005:
        return 6;
    case 18007:
    case 18010:
        return 7;
    default:
        // Messages passed on: the longest host service takes nine arguments.
        return 9;
    }
}

std::uint32_t handleMessage(std::uint32_t message, const std::uint64_t* slots) noexcept
{
    if (textContainer() == nullptr && message >= 18000)
        return message == 60001 || message == 60005 || message <= 18027 ? reply::kNoHost : reply::kNotHandled;
    try
    {
        return dispatchMessage(message, slots);
    }
    catch (...)
    {
        // Memory ran out inside the module's own containers.
        return reply::kNoMemory;
    }
}
}  // namespace resmod
