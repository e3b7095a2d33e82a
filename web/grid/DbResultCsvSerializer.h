#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/serialization/ISerializationPostProcessor.h"
#include "web/grid/DbResultSerializer.h"

class IReporting;

namespace json_generator
{

class CsvExporter;

// A list exported as a CSV file by the CSV exporter's thread: the reply names the export task, the file
// (named by the task's UUID, in the export directory) is fetched later.
class DbResultCsvSerializer : public DbResultSerializer
{
public:
    using PostProcessors = std::vector<std::unique_ptr<serialization_pp::ISerializationPostProcessor>>;

    DbResultCsvSerializer(std::filesystem::path exportDirectory, PostProcessors postProcessors,
                          std::vector<std::string> fields, IReporting& reporting, CsvExporter& exporter);

    // Empty: the export's result is its file.
    std::string makeBody(const QueryResultSummary& summary) override;
    // Schedules the function (which runs the query and with it this serializer) on the exporter and
    // answers {"uuid": task}.
    web::HttpReply makeReply(std::function<std::string()> body) override;
    void serializeRows(dbc::ResultSet& rows, const std::vector<SerializedColumn>& columns) override;

    // The export file's path; empty before makeReply.
    std::filesystem::path exportFile() const;

private:
    std::filesystem::path m_directory;
    PostProcessors m_postProcessors;
    IReporting& m_reporting;
    CsvExporter& m_exporter;
    mutable std::mutex m_mutex;
    boost::uuids::uuid m_task{};
    bool m_scheduled = false;
};

}  // namespace json_generator
