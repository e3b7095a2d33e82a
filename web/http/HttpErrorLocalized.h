#pragma once

#include <cstdint>
#include <string>

#include "common/localization/Language.h"
#include "web/http/HttpError.h"

namespace web
{

// The JSON text {"message": ..., "description": ...} of two messages of the localized message tables,
// rendered in the language.
std::string localizedErrorBody(Localization::Language language, std::int32_t messageId, std::int32_t descriptionId);

// Aborts a handler with a status and a JSON body meant for the client: a message and its description
// in the reader's language. The connection answers with that body instead of a stock page.
class HttpErrorLocalized : public HttpError
{
public:
    HttpErrorLocalized(int status, Localization::Language language, std::int32_t messageId, std::int32_t descriptionId);

    const std::string& body() const noexcept { return m_body; }

private:
    std::string m_body;
};

// A change asked of an incident that is closed already.
class HttpErrorIncidentIsClosed : public HttpErrorLocalized
{
public:
    explicit HttpErrorIncidentIsClosed(Localization::Language language) : HttpErrorLocalized(400, language, 169, 170) {}
};

// An incident of another tenant.
class HttpErrorTenantMissMatch : public HttpErrorLocalized
{
public:
    explicit HttpErrorTenantMissMatch(Localization::Language language) : HttpErrorLocalized(400, language, 70, 71) {}
};

}  // namespace web
