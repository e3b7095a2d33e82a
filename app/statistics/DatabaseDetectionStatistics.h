#pragma once

#include <memory>

#include "app/statistics/IDetectionStatisticsDataAccess.h"

namespace da
{
class IDataAccessFactory;
}

namespace da
{

// The detection statistics export's reads over the server's own data access: the database's counts in the
// console's record form. The factory is not owned.
class DatabaseDetectionStatisticsFactory : public IDetectionStatisticsDataAccessFactory
{
public:
    explicit DatabaseDetectionStatisticsFactory(IDataAccessFactory& factory) : m_factory(factory) {}

    std::unique_ptr<IDetectionStatisticsDataAccess> createDataAccess() override;

private:
    IDataAccessFactory& m_factory;
};

}  // namespace da
