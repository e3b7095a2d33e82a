/*
 * Keeps a fetched document for the length of an interval, with one mutex covering the age check,
 * the fetch and the replacement of contents. Both public calls take that mutex and share
 * refreshLocked, differing only in the age they pass. The derived class parses and stores the
 * contents in update and judges them in isValid.
 */
#include "web/auth/IdentityServerDocument.h"

#include <string>

#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "web/http/HttpReply.h"

namespace web
{

IdentityServerDocument::IdentityServerDocument(IReporting& reporting, const utils::Ticks& interval,
                                               utils::ITimeSource& time)
    : m_reporting(reporting), m_interval(interval), m_time(time)
{
}

IdentityServerDocument::~IdentityServerDocument() = default;

bool IdentityServerDocument::refresh(const Fetch& fetch)
{
    std::lock_guard lock(m_mutex);
    return refreshLocked(fetch, m_interval);
}

bool IdentityServerDocument::refreshEarly(const Fetch& fetch, utils::Ticks minimumAge)
{
    std::lock_guard lock(m_mutex);
    return refreshLocked(fetch, minimumAge);
}

bool IdentityServerDocument::refreshLocked(const Fetch& fetch, utils::Ticks age)
{
    // With a last update at 1000 and an age of 300, a call at 1299 returns without fetching and
    // one at 1300 fetches.
    if (m_updated + age > m_time.now())
        return isValid();
    HttpReply reply;
    std::shared_ptr<utils::JsonValue> value;
    if (fetch(reply))
    {
        try
        {
            value = reply.contentAsJson();
        }
        catch (const utils::JsonParserError& e)
        {
            m_reporting.error("{}", e.describe("Unable to refresh a document from IDServer", reply.joinedContent()));
        }
    }
    // The time moves only when update accepts the value, so after a failure the next call fetches
    // again.
    if (update(value))
        m_updated = m_time.now();
    return isValid();
}

}  // namespace web
