#pragma once

#include <memory>
#include <utility>

#include "app/statistics/IDetectionStatisticsDataAccess.h"
#include "db/access/DataAreaSupplier.h"

namespace da
{
class IDetectionStatisticsData;
}  // namespace da

namespace statistics
{

// The detection statistics export's reads over the server's own data access: the database's counts in the
// console's record form, each reader over a new object of the supplier.
class DatabaseDetectionStatisticsFactory : public IDetectionStatisticsDataAccessFactory
{
public:
    explicit DatabaseDetectionStatisticsFactory(da::DataAreaSupplier<da::IDetectionStatisticsData> statistics)
        : m_statistics(std::move(statistics))
    {
    }

    std::unique_ptr<IDetectionStatisticsDataAccess> createDataAccess() override;

private:
    da::DataAreaSupplier<da::IDetectionStatisticsData> m_statistics;
};

}  // namespace statistics
