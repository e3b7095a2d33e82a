// The updater's readers of downloaded files on any bytes, all from memory. The first byte chooses the reader:
//   0  the package container (bit 2: the header alone);
//   1  the difference patcher: two more bytes give the base's length, then the base, then the difference; with
//      bit 2 set the harness first writes the base's true length and CRC-32 into the difference's header, so
//      that most inputs reach its operations;
//   2  the profile (INI) reader, and the version file read from the same text;
//   3  the XML store (bit 2: the nodes copy the text; the next bits set the depth budget), its whole tree walked,
//      every attribute and content decoded, then written out.
// Each input is copied into a block of exactly its size, so that a read past its end is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corelib/runtime/Checksums.h"
#include "modules/updater/DifferencePatcher.h"
#include "modules/updater/IniFile.h"
#include "modules/updater/PackageContainer.h"
#include "modules/updater/VersionFile.h"
#include "modules/updater/XmlStore.h"

namespace
{

// What a difference may build: more than any seed needs, little enough for the fuzzer's memory limit.
constexpr std::uint64_t kLargestResult = 1 << 20;
constexpr std::size_t kMostXmlNodes = 100000;

void readPackage(std::string_view bytes, bool headerOnly)
{
    updater::PackageContainer package;
    if (updater::readPackageContainer(bytes, package, headerOnly) != 0)
        return;
    for (const auto& section : package.header.sections())
        package.header.value(section.name, "filesize");
}

void putWord(char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>(value >> (8 * i));
}

void applyPatch(char* bytes, std::size_t size, bool fixBase)
{
    if (size < 2)
        return;
    const std::size_t baseLength =
        std::min<std::size_t>(size - 2, (std::uint8_t(bytes[0]) << 8) | std::uint8_t(bytes[1]));
    const std::string_view base(bytes + 2, baseLength);
    char* difference = bytes + 2 + baseLength;
    const std::size_t differenceLength = size - 2 - baseLength;
    if (fixBase && differenceLength >= 12)
    {
        putWord(difference + 4, static_cast<std::uint32_t>(baseLength));
        putWord(difference + 8, baseLength == 0 ? 0 : corelib::crc32Update(base.data(), baseLength, 0));
    }
    std::string result;
    const std::uint32_t code =
        updater::applyDifference(base, std::string_view(difference, differenceLength), kLargestResult, result);
    if (code != 0 && !result.empty())
        __builtin_trap();
}

void readProfile(std::string_view text)
{
    ini::IniFile file;
    if (file.parse(text))
    {
        for (std::size_t i = 0; i < file.sectionCount(); ++i)
        {
            const ini::IniSection* section = file.sectionAt(i);
            const char16_t* name = file.sectionNameAt(i);
            if (section == nullptr || name == nullptr)
                __builtin_trap();
            for (std::size_t k = 0; k < section->size(); ++k)
            {
                const char16_t* key = section->keyAt(k);
                if (key == nullptr || section->valueAt(k) == nullptr)
                    __builtin_trap();
                char16_t buffer[16];
                file.copyString(name, key, u"", buffer, std::size(buffer));
                file.getInt(name, key, -1);
                section->find(key);
            }
        }
        file.getString(u"update_info", u"filesize", u"");
        file.findSection(u"\"update_info");
    }
    const updater::VersionFile version = updater::VersionFile::parse(text);
    for (const auto& section : version.sections())
        for (const auto& [key, value] : section.values)
            version.value(section.name, key);
}

void readXml(const char* bytes, std::size_t size, bool copy, int depthBudget)
{
    auto document = xmlstore::createDocument();
    if (!document)
        return;
    if (xmlstore::parseBuffer(*document, bytes, static_cast<std::int64_t>(size), copy, depthBudget) != xmlstore::kOk)
        return;
    std::vector<xmlstore::XmlNode*> pending{xmlstore::rootElement(*document)};
    std::size_t visited = 0;
    while (!pending.empty() && visited++ < kMostXmlNodes)
    {
        xmlstore::XmlNode* element = pending.back();
        pending.pop_back();
        if (element == nullptr)
            continue;
        std::u16string value;
        xmlstore::getContent(*document, element, value);
        for (xmlstore::XmlNode* child = element->firstChild; child != nullptr; child = child->nextSibling)
        {
            if (child->type == xmlstore::XML_NODE_ELEMENT)
                pending.push_back(child);
            else if (child->type == xmlstore::XML_NODE_ATTRIBUTE)
            {
                char16_t buffer[8];
                std::uint32_t count = std::size(buffer);
                xmlstore::getAttribute(*document, element, child->name, buffer, count);
                xmlstore::getAttributeText(*document, element, child->name, value);
                std::uint64_t wide = 0;
                xmlstore::getAttributeHex64(*document, element, child->name, wide);
            }
            else
                xmlstore::decodeText(document->textOf(*child), value);
        }
        std::uint64_t cursor = 0;
        xmlstore::findNextElement(element, u"file", &cursor);
    }
    std::string text;
    xmlstore::writeString(*document, xmlstore::rootElement(*document), text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t length = size - 1;
    std::unique_ptr<char[]> bytes(new char[length == 0 ? 1 : length]);
    std::memcpy(bytes.get(), data + 1, length);
    const std::string_view text(bytes.get(), length);
    const bool flag = (data[0] & 4) != 0;
    switch (data[0] % 4)
    {
    case 0:
        readPackage(text, flag);
        break;
    case 1:
        applyPatch(bytes.get(), length, flag);
        break;
    case 2:
        readProfile(text);
        break;
    default:
        readXml(bytes.get(), length, flag, 1 + (data[0] >> 3) * 20);
        break;
    }
    return 0;
}
