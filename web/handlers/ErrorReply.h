#pragma once

#include <cstdint>

#include "common/localization/LocalizedString.h"
#include "web/http/HttpReply.h"

namespace web
{

// A handler's refusal for the reader: 400 with the JSON object {"message": ...} rendered in the
// language, and "details" only when the details have a part.
HttpReply makeErrorReply(const utils::LocalizedString& message, std::int32_t language,
                         const utils::LocalizedString& details = {});

}  // namespace web
