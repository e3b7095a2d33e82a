#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "common/utils/Ticks.h"

class IReporting;

namespace utils
{
class ITimeSource;
class JsonValue;
}  // namespace utils

namespace web
{

class HttpReply;

// A document of the identity server kept in memory and fetched again when its interval has passed. A
// refresh that fails keeps the previous contents.
class IdentityServerDocument
{
public:
    // Fills the reply and tells whether it is usable.
    using Fetch = std::function<bool(HttpReply&)>;

    IdentityServerDocument(IReporting& reporting, const utils::Ticks& interval, utils::ITimeSource& time);
    virtual ~IdentityServerDocument();
    IdentityServerDocument(const IdentityServerDocument&) = delete;
    IdentityServerDocument& operator=(const IdentityServerDocument&) = delete;

    const utils::Ticks& refreshInterval() const noexcept { return m_interval; }

    // Fetches when the interval has passed since the last update; the document's lock is held throughout,
    // so concurrent callers wait and then find the document fresh. The result is whether the contents
    // held afterwards are usable.
    bool refresh(const Fetch& fetch);
    // Fetches at once unless the last update is more recent than minimumAge.
    bool refreshEarly(const Fetch& fetch, utils::Ticks minimumAge);

protected:
    // Called under the lock with the parsed document, or null when the fetch failed; true when the
    // contents were replaced.
    virtual bool update(const std::shared_ptr<utils::JsonValue>& value) = 0;
    virtual bool isValid() const = 0;

    IReporting& m_reporting;
    mutable std::mutex m_mutex;

private:
    bool refreshLocked(const Fetch& fetch, utils::Ticks age);

    const utils::Ticks& m_interval;
    utils::ITimeSource& m_time;
    utils::TimePoint m_updated{};
};

}  // namespace web
