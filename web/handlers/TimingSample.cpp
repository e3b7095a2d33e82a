#include "web/handlers/TimingSample.h"

#include <utility>

#include "common/utils/ITimeSource.h"

namespace web
{

TimingSample::TimingSample(IDurationRecorder& recorder, const utils::ITimeSource& time, std::string_view category,
                           std::string name, std::int32_t outFields)
    : m_recorder(recorder),
      m_time(time),
      m_start(time.steadyNow()),
      m_category(category),
      m_name(std::move(name)),
      m_outFields(outFields)
{
}

TimingSample::TimingSample(TimingSample&& other) noexcept
    : m_recorder(other.m_recorder),
      m_time(other.m_time),
      m_start(other.m_start),
      m_category(other.m_category),
      m_name(std::move(other.m_name)),
      m_outFields(other.m_outFields),
      m_active(std::exchange(other.m_active, false))
{
}

TimingSample::~TimingSample()
{
    finish();
}

void TimingSample::finish() noexcept
{
    if (!m_active)
        return;
    m_active = false;
    try
    {
        const std::chrono::duration<double> elapsed = m_time.steadyNow() - m_start;
        m_recorder.addDurationSample(m_category, std::move(m_name), elapsed.count(), m_outFields);
    }
    catch (...)
    {
        // A lost sample is no reason to fail or end the request it measured.
    }
    m_name.clear();
    m_name.shrink_to_fit();
}

}  // namespace web
