/*
 * Reads scan statistics from an XML document and writes them as export columns. The lookup goes
 * from the SCANSTATISTICS element to a child chosen by its NAME attribute and then to its VALUE,
 * with counters and times in hexadecimal; the scan log renderer's detail row uses the same
 * helpers. writeScanStatisticsColumns does the export, and a ScanStatisticsLayout supplies what
 * varies: target key, status texts, severity rule and an optional last count. In
 * ScanStatisticsRenderer, writeRows passes the record to a DetectionRenderer, while
 * writeRowUnixTime exports the statistics.
 */
#include "resmod/renderers/ScanStatisticsRenderer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <pugixml.hpp>

#include "resmod/renderers/DetectionRenderer.h"
#include "resmod/renderers/RendererTexts.h"
#include "resmod/texts/CodeTextTables.h"
#include "resmod/texts/CommonText.h"
#include "resmod/texts/TextEncoding.h"

namespace resmod
{
namespace
{
// The codes start at 1. A missing STATUS is read as 0, which has no pair here, so its text is
// whatever codeText returns for an unlisted code.
constexpr CodeText kStatisticsStatusTexts[] = {{1, 0x3300000C}, {2, 0x16000078},  {3, 0x16000079}, {4, 0x3300000B},
                                               {5, 0x1600007B}, {6, 0x3300000A},  {7, 0x3300000D}, {8, 0x3300000E},
                                               {9, 0x3300000F}, {10, 0x33000010}, {11, 0x33000011}};

// Binds the table to a plain function whose address can be stored in a ScanStatisticsLayout.
std::uint32_t statisticsStatusTextId(std::uint32_t status)
{
    return codeText(kStatisticsStatusTexts, status);
}

// Accepts bare hexadecimal digits only, with no prefix, sign or space: "1F" gives 1, then 1 * 16 +
// 15 = 31. The length limit rules out overflow, but it also refuses nine digits for 32 bits when
// the first is a zero. A missing attribute reads as an empty text and gives no value.
template <typename T>
std::optional<T> parseHex(const pugi::xml_attribute& attribute)
{
    const std::string_view text = attribute.value();
    if (text.empty() || text.size() > 2 * sizeof(T))
        return std::nullopt;
    T value = 0;
    for (const char c : text)
    {
        const int digit = hexDigitValue(static_cast<unsigned char>(c));
        if (digit < 0)
            return std::nullopt;
        value = static_cast<T>(value << 4 | static_cast<T>(digit));
    }
    return value;
}

}  // namespace

// Looks at the top level only and skips declarations and comments by node type. Without a match it
// returns a null node, on which pugixml lookups yield empty results, so callers need no check.
pugi::xml_node statisticsElement(const pugi::xml_document& document)
{
    for (const pugi::xml_node child : document.children())
    {
        if (child.type() == pugi::node_element && std::strcmp(child.name(), "SCANSTATISTICS") == 0)
            return child;
    }
    return {};
}

// The first child whose NAME equals the key wins, and the comparison is case-sensitive.
pugi::xml_node statisticNode(const pugi::xml_node& statistics, const char* key)
{
    for (const pugi::xml_node child : statistics.children())
    {
        for (const pugi::xml_attribute attribute : child.attributes())
        {
            if (std::strcmp(attribute.name(), "NAME") == 0 && std::strcmp(attribute.value(), key) == 0)
                return child;
        }
    }
    return {};
}

// A missing, empty, malformed or overlong value all count as 0; statisticU64 keeps that difference
// for its callers.
std::uint32_t statisticU32(const pugi::xml_node& statistics, const char* key)
{
    return parseHexUInt32(statisticNode(statistics, key).attribute("VALUE")).value_or(0);
}

std::optional<std::uint64_t> statisticU64(const pugi::xml_node& statistics, const char* key)
{
    return parseHexUInt64(statisticNode(statistics, key).attribute("VALUE"));
}

std::optional<std::uint32_t> parseHexUInt32(const pugi::xml_attribute& attribute)
{
    return parseHex<std::uint32_t>(attribute);
}

std::optional<std::uint64_t> parseHexUInt64(const pugi::xml_attribute& attribute)
{
    return parseHex<std::uint64_t>(attribute);
}

// Checks only that there is a payload. XML that does not parse passes here and is refused in
// writeScanStatisticsColumns.
bool ScanStatisticsRenderer::isValidRecord(const RecordView& record) const
{
    return record.data != nullptr && record.size != 0;
}

// The order matches the writes in writeScanStatisticsColumns. A layout with a trailing count needs
// one more name, which the caller appends.
std::vector<const char*> scanStatisticsColumnNames()
{
    return {"Targets",
            "Scanned",
            "Infected",
            "Cleaned",
            "Status",
            "Start Time",
            "End Time",
            "Severity",
            "Scanner Sensitivity",
            "Scanner ID",
            "On-demand Scan ID",
            "User Name",
            "User Data"};
}

bool writeScanStatisticsColumns(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                const RenderOption* options, const ScanStatisticsLayout& layout)
{
    if (record.data == nullptr || record.size == 0)
        return false;
    pugi::xml_document document;
    // A failed parse refuses the row, whereas a document without the statistics element still
    // gives one, with zero counts and empty texts.
    if (!document.load_buffer(record.data, record.size))
        return false;
    const pugi::xml_node statistics = statisticsElement(document);
    std::u16string targets = base64AttributeText(statisticNode(statistics, layout.targetsKey));
    // The targets come as a list separated by bars and are exported with semicolons.
    std::replace(targets.begin(), targets.end(), u'|', u';');
    const std::uint32_t infected = statisticU32(statistics, "INFECTED");
    const std::uint32_t cleaned = statisticU32(statistics, "CLEANED");
    const std::uint32_t status = statisticU32(statistics, "STATUS");
    // A missing or zero time is replaced by the time passed in for the record, so start and end
    // can come out equal.
    const auto timeOr = [&](const char* key) {
        const std::uint64_t value = statisticU64(statistics, key).value_or(0);
        return static_cast<std::int64_t>(value != 0 ? value : unixTime);
    };
    // Starts from the case where infected and cleaned counts differ: 3 infected and 2 cleaned keep
    // 0xA0010001, while 3 and 3 give 0x40010002. Status 3 is tested first, so where the layout
    // asks for it, it outranks even a scan with nothing infected.
    std::uint32_t severity = 0xA0010001;
    if (layout.stoppedScanIsCritical && status == 3)
        severity = 0x80010004;
    else if (infected == 0)
        severity = 0x10010000;
    else if (infected == cleaned)
        severity = 0x40010002;
    const std::u16string scanLog = optionFileName(options).value_or(u"");
    const std::u16string user = base64AttributeText(statisticNode(statistics, "USERNAME"));
    const std::u16string userData = utf8ToWide(statisticNode(statistics, "USERDATA").attribute("VALUE").value());
    // The chain stops at the first failed write, and its order is the column order. User data is
    // plain UTF-8 in the XML, unlike the targets and user name, which are base64.
    const bool written = row.writeWideString(targets.c_str()) && row.writeUInt32(statisticU32(statistics, "TOTAL")) &&
                         row.writeUInt32(infected) && row.writeUInt32(cleaned) &&
                         row.writeUInt32(layout.statusTextId(status)) && row.writeInt64(timeOr("STARTTIME")) &&
                         row.writeInt64(timeOr("ENDTIME")) && row.writeUInt32(severity) && row.writeUInt32(0) &&
                         row.writeUInt32(scannerTextIdOf(statisticU32(statistics, "SCANNERID"))) &&
                         row.writeWideString(scanLog.c_str()) && row.writeWideString(user.c_str()) &&
                         row.writeWideString(userData.c_str());
    if (!written || layout.trailingCountKey == nullptr)
        return written;
    return row.writeUInt32(statisticU32(statistics, layout.trailingCountKey));
}

std::vector<const char*> ScanStatisticsRenderer::getColumnNames() const
{
    std::vector<const char*> names = scanStatisticsColumnNames();
    // Pairs with the NOTSCANNED key in writeRowUnixTime; without that key the row would be one
    // column short.
    names.push_back("Not scanned");
    return names;
}

bool ScanStatisticsRenderer::writeRows(const RecordView& record, std::vector<ExportRow>& rows, std::uint64_t fileTime,
                                       const RenderOption* options) const
{
    // Records of this type are tried as detection records first; an XML payload has no detection element.
    const DetectionRenderer detections(13);
    return detections.writeRows(record, rows, fileTime, options);
}

bool ScanStatisticsRenderer::writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                              const RenderOption* options) const
{
    // The false means that status 3 does not affect the severity, which then depends on the
    // infected and cleaned counts alone.
    constexpr ScanStatisticsLayout kLayout{"PATHS", &statisticsStatusTextId, false, "NOTSCANNED"};
    return writeScanStatisticsColumns(record, row, unixTime, options, kLayout);
}
}  // namespace resmod
