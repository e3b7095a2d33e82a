#pragma once

#include <string>
#include <vector>

#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"

namespace da
{
class IDataAccessFactory;
}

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

    DetectionsLinkHandler(da::IDataAccessFactory& dataAccess, const IPublicBaseUrl& baseUrl)
        : m_dataAccess(dataAccess), m_baseUrl(baseUrl)
    {
    }

    HttpReply detectionsLink(const HttpRequest& request) const;
    // A detection that does not exist leads to the detections dashboard with "detectionNotFound" set.
    HttpReply detectionLink(const HttpRequest& request) const;
    HttpReply detectionExclusionLink(const HttpRequest& request) const;

private:
    da::IDataAccessFactory& m_dataAccess;
    const IPublicBaseUrl& m_baseUrl;
};

}  // namespace web
