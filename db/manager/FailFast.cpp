#include "db/manager/FailFast.h"

#include <atomic>

#include "common/utils/ITimeSource.h"
#include "db/manager/DatabaseUnavailableException.h"

namespace dbc
{
namespace
{

std::atomic<std::uint32_t> g_failFastTimeoutSeconds{1};
std::atomic<std::int64_t> g_failFastHoldOffMs{2000};
// Steady time in ms until which fail-fast threads refuse; 0: not held off.
std::atomic<std::int64_t> g_failFastRefuseUntilMs{0};
// The hold-off's clock; null until configured, and nothing is held off before that.
std::atomic<utils::ITimeSource*> g_failFastTime{nullptr};
thread_local bool t_failFastThread = false;
// 0: the configured time-out.
thread_local std::uint32_t t_failFastTimeoutSeconds = 0;

std::int64_t nowMs(const utils::ITimeSource& time)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.steadyNow().time_since_epoch()).count();
}

}  // namespace

void FailFast::configure(const Settings& settings, utils::ITimeSource& time)
{
    g_failFastTime.store(&time);
    g_failFastTimeoutSeconds.store(settings.timeoutSeconds > 0 ? settings.timeoutSeconds : 1);
    g_failFastHoldOffMs.store(settings.holdOff.count() > 0 ? settings.holdOff.count() : 0);
}

void FailFast::markThread(std::uint32_t ownTimeoutSeconds)
{
    t_failFastThread = true;
    t_failFastTimeoutSeconds = ownTimeoutSeconds;
}

bool FailFast::onThisThread()
{
    return t_failFastThread;
}

std::uint32_t FailFast::timeoutSeconds()
{
    return t_failFastTimeoutSeconds != 0 ? t_failFastTimeoutSeconds : g_failFastTimeoutSeconds.load();
}

void FailFast::noteUnreachable()
{
    if (!t_failFastThread)
        return;
    if (const utils::ITimeSource* time = g_failFastTime.load())
        g_failFastRefuseUntilMs.store(nowMs(*time) + g_failFastHoldOffMs.load());
}

void FailFast::checkReachable()
{
    if (!t_failFastThread)
        return;
    const std::int64_t until = g_failFastRefuseUntilMs.load();
    const utils::ITimeSource* time = g_failFastTime.load();
    if (until != 0 && time != nullptr && nowMs(*time) < until)
        throw DatabaseUnavailableException();
}

}  // namespace dbc
