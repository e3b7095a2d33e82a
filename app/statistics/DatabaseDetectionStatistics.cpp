#include "app/statistics/DatabaseDetectionStatistics.h"

#include <utility>
#include <vector>

#include "db/access/DetectionStatisticsRecords.h"
#include "db/access/IDetectionStatisticsData.h"

namespace statistics
{

namespace
{

taliso::DetectionCounters consoleCounters(const da::DetectionCounts& counts)
{
    return {counts[0], counts[1], counts[2], counts[3], counts[4], counts[5]};
}

// One data-access object of the calling thread, read in the console's record form.
class DatabaseDetectionStatistics : public IDetectionStatisticsDataAccess
{
public:
    explicit DatabaseDetectionStatistics(std::shared_ptr<da::IDetectionStatisticsData> data) : m_data(std::move(data))
    {
    }

    std::vector<taliso::DeviceDetectionStatistics> getDetectionStatisticsForEachDevice(int daysBack) override
    {
        const std::vector<da::DeviceDetectionCounts> devices = m_data->getDetectionStatisticsForEachDevice(daysBack);
        std::vector<taliso::DeviceDetectionStatistics> out;
        out.reserve(devices.size());
        for (const da::DeviceDetectionCounts& device : devices)
        {
            taliso::DeviceDetectionStatistics& added = out.emplace_back();
            added.deviceUuid = device.deviceUuid;
            added.value = device.value;
            added.days.reserve(device.days.size());
            for (const da::DailyDetectionCounts& day : device.days)
                added.days.push_back({day.day, consoleCounters(day.counts)});
        }
        return out;
    }

    std::vector<taliso::DeviceDetectionStatisticsTotal> getDetectionStatisticsTotal() override
    {
        const std::vector<da::DeviceDetectionTotals> totals = m_data->getDetectionStatisticsTotal();
        std::vector<taliso::DeviceDetectionStatisticsTotal> out;
        out.reserve(totals.size());
        for (const da::DeviceDetectionTotals& device : totals)
        {
            taliso::DeviceDetectionStatisticsTotal& added = out.emplace_back();
            added.deviceUuid = device.deviceUuid;
            added.counters = consoleCounters(device.counts);
        }
        return out;
    }

private:
    std::shared_ptr<da::IDetectionStatisticsData> m_data;
};

}  // namespace

std::unique_ptr<IDetectionStatisticsDataAccess> DatabaseDetectionStatisticsFactory::createDataAccess()
{
    return std::make_unique<DatabaseDetectionStatistics>(m_statistics());
}

}  // namespace statistics
