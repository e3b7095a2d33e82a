#pragma once

#include "cloud/migration/EdrDataExporter.h"

namespace nimbra
{

// Stands in for a worker configured as a dummy (true) or one that could not be created (false).
class DummyExportDataWorker final : public EdrDataExporter::IWorker
{
public:
    explicit DummyExportDataWorker(bool result) : m_result(result) {}
    bool exportData(groups::IGroupsManager&, const ExportDataAreas&, std::uint64_t) override { return m_result; }

private:
    bool m_result;
};

}  // namespace nimbra
