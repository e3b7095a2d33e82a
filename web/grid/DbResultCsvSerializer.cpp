/*
 * Writes a query's rows to a CSV file in the background while the request is answered at once with
 * the export's UUID. makeReply queues the query function on the exporter and keeps the UUID; that
 * function later runs on the exporter's thread and reaches serializeRows, which names the file by
 * the same UUID. The mutex guards the UUID and the flag beside it, which the two threads share.
 * makeReply must therefore come before serializeRows.
 */
#include "web/grid/DbResultCsvSerializer.h"

#include <fstream>
#include <optional>
#include <system_error>

#include "common/reporting/IReporting.h"
#include "common/serialization/CsvSerializer.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/UuidText.h"
#include "web/grid/CsvExporter.h"
#include "web/http/ErrorReplies.h"

namespace json_generator
{

namespace csv_serializer_detail
{

// The search resumes behind the inserted text, so a replacement is not itself searched again. In
// "a&#1;b&#1;c" the first hit is at 1 and the next search starts at 2, giving "a;b;c". The
// searched text must not be empty, or find would match at each position.
void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace csv_serializer_detail

DbResultCsvSerializer::DbResultCsvSerializer(std::filesystem::path exportDirectory, PostProcessors postProcessors,
                                             std::vector<std::string> fields, IReporting& reporting,
                                             CsvExporter& exporter)
    : m_directory(std::move(exportDirectory)),
      m_postProcessors(std::move(postProcessors)),
      m_reporting(reporting),
      m_exporter(exporter)
{
    frontendFields = std::move(fields);
}

std::string DbResultCsvSerializer::makeBody(const QueryResultSummary&)
{
    return {};
}

web::HttpReply DbResultCsvSerializer::makeReply(std::function<std::string()> body)
{
    boost::uuids::uuid task{};
    {
        // Held across scheduling so the exporter's thread cannot name the file before the UUID is kept.
        std::lock_guard lock(m_mutex);
        // The text the function returns is dropped, since the rows go to the file. Without a UUID
        // the export was refused, and m_scheduled stays false.
        const std::optional<boost::uuids::uuid> queued = m_exporter.addTask([body = std::move(body)] { body(); });
        if (!queued)
        {
            m_reporting.log(Error, "Csv Exporter: too many exports wait already; the export is refused");
            return web::replyForErrorCode(utils::ErrorCode::Unavailable);
        }
        task = *queued;
        m_task = task;
        m_scheduled = true;
    }
    utils::JsonSerializer out(true);
    out.beginObject();
    out.writeName("uuid");
    out.writeString(utils::toUuidString(task));
    out.endObject();
    return web::HttpReply::jsonReply(200, out.takeText());
}

std::filesystem::path DbResultCsvSerializer::exportFile() const
{
    std::lock_guard lock(m_mutex);
    if (!m_scheduled)
        return {};
    return m_directory / utils::toUuidString(m_task);
}

void DbResultCsvSerializer::serializeRows(dbc::ResultSet& rows, const std::vector<SerializedColumn>& columns)
{
    std::unique_ptr<std::ofstream> file;
    {
        std::lock_guard lock(m_mutex);
        std::error_code ignored;
        // The error code is not looked at because a missing directory shows up as a failed open
        // just below.
        std::filesystem::create_directory(m_directory, ignored);
        file = std::make_unique<std::ofstream>(m_directory / utils::toUuidString(m_task),
                                               std::ios::out | std::ios::trunc | std::ios::binary);
    }
    if (!file->is_open())
    {
        m_reporting.error("The CSV export file in {} cannot be written", m_directory.string());
        return;
    }
    utils::CsvSerializer out(std::move(file), ',', m_postProcessors);
    out.beginObject();
    for (const auto& entry : columns)
        out.writeName(entry.column->frontendId);
    // The include flags are set between the names and the end of the header, with the index
    // bounded by both lists. Hidden columns are still passed to the writer for each row below.
    for (std::size_t i = 0; i < columns.size() && i < out.columns().size(); ++i)
        out.columns()[i].include = columns[i].visible;
    out.endObject();
    while (rows.next())
    {
        out.beginObject();
        for (std::uint32_t i = 0; i < columns.size(); ++i)
        {
            const ColumnInfo& column = *columns[i].column;
            auto value = readCell(rows, i, column, false);
            if (value && columns[i].isTags)
                csv_serializer_detail::replaceAll(*value, "&#1;", ";");
            out.writeName(column.frontendId);
            writeCell(out, rows, i, column, value);
        }
        out.endObject();
    }
}

}  // namespace json_generator
