#pragma once

#include <string>
#include <vector>

#include <utility>

#include "db/access/DataAreaSupplier.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"

namespace da
{
class IAlarmLookupsData;
class IAlarmRecordsData;
}  // namespace da

namespace web
{

class IPublicBaseUrl;

// Shareable links to the console's detections: the list (with an optional "$filter"), one detection and
// the exclusion page of one detection, the detection named by its UUID. The routes carry no token: the
// console asks for a login itself.
class DetectionsLinkHandler
{
public:
    static constexpr const char* listPath = "/FRONTEND/DETECTIONSLINK(\\?.+)?";
    static constexpr const char* detectionPath = "/FRONTEND/DETECTIONSLINK/([\\w-]+)(\\?.+)?";
    static constexpr const char* exclusionPath = "/FRONTEND/DETECTIONSLINK/EXCLUSION/([\\w-]+)(\\?.+)?";
    static std::vector<std::string> listCaptures() { return {"QUERY"}; }
    static std::vector<std::string> detailCaptures() { return {"ALARM", "QUERY"}; }

    // The list's filter names computers found in the machines' objects; a detection is found in the alarms'.
    DetectionsLinkHandler(da::DataAreaSupplier<da::IAlarmRecordsData> machines,
                          da::DataAreaSupplier<da::IAlarmLookupsData> alarms, const IPublicBaseUrl& baseUrl)
        : m_machines(std::move(machines)), m_alarms(std::move(alarms)), m_baseUrl(baseUrl)
    {
    }

    HttpReply detectionsLink(const HttpRequest& request) const;
    // A detection that does not exist leads to the detections dashboard with "detectionNotFound" set.
    HttpReply detectionLink(const HttpRequest& request) const;
    HttpReply detectionExclusionLink(const HttpRequest& request) const;

private:
    // The page of the detection the link's UUID names: the detection itself, or (exclusion) its exclusion page.
    HttpReply detectionPageLink(const HttpRequest& request, bool exclusion) const;

    da::DataAreaSupplier<da::IAlarmRecordsData> m_machines;
    da::DataAreaSupplier<da::IAlarmLookupsData> m_alarms;
    const IPublicBaseUrl& m_baseUrl;
};

}  // namespace web
