#include "resmod/renderers/ScanSummaryRenderer.h"

#include <algorithm>

#include <pugixml.hpp>

#include "resmod/renderers/RendererTexts.h"
#include "resmod/renderers/ScanLogRenderer.h"
#include "resmod/renderers/ScanStatisticsRenderer.h"
#include "resmod/texts/CodeTextTables.h"
#include "resmod/texts/CommonText.h"
#include "resmod/texts/TextEncoding.h"

namespace resmod
{
bool ScanSummaryRenderer::isValidRecord(const RecordView& record) const
{
    return record.data != nullptr && record.size != 0;
}

std::vector<const char*> ScanSummaryRenderer::getColumnNames() const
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

bool ScanSummaryRenderer::writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                           const RenderOption* options) const
{
    if (!isValidRecord(record))
        return false;
    pugi::xml_document document;
    if (!document.load_buffer(record.data, record.size))
        return false;
    const pugi::xml_node statistics = statisticsElement(document);
    std::u16string targets = base64AttributeText(statisticNode(statistics, "TARGETS"));
    std::replace(targets.begin(), targets.end(), u'|', u';');
    const std::uint32_t infected = statisticU32(statistics, "INFECTED");
    const std::uint32_t cleaned = statisticU32(statistics, "CLEANED");
    const std::uint32_t status = statisticU32(statistics, "STATUS");
    const auto timeOr = [&](const char* key) {
        const std::uint64_t value = statisticU64(statistics, key).value_or(0);
        return static_cast<std::int64_t>(value != 0 ? value : unixTime);
    };
    std::uint32_t severity = 0xA0010001;
    if (status == 3)
        severity = 0x80010004;
    else if (infected == 0)
        severity = 0x10010000;
    else if (infected == cleaned)
        severity = 0x40010002;
    const std::u16string scanLog = optionFileName(options).value_or(u"");
    const std::u16string user = base64AttributeText(statisticNode(statistics, "USERNAME"));
    const std::u16string userData = utf8ToWide(statisticNode(statistics, "USERDATA").attribute("VALUE").value());
    return row.writeWideString(targets.c_str()) && row.writeUInt32(statisticU32(statistics, "TOTAL")) &&
           row.writeUInt32(infected) && row.writeUInt32(cleaned) && row.writeUInt32(scanStatusTextId(status)) &&
           row.writeInt64(timeOr("STARTTIME")) && row.writeInt64(timeOr("ENDTIME")) && row.writeUInt32(severity) &&
           row.writeUInt32(0) && row.writeUInt32(scannerTextIdOf(statisticU32(statistics, "SCANNERID"))) &&
           row.writeWideString(scanLog.c_str()) && row.writeWideString(user.c_str()) &&
           row.writeWideString(userData.c_str());
}
}  // namespace resmod
