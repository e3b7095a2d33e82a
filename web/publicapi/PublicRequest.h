#pragma once

#include <string>
#include <string_view>

#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace api_helper
{

// The route argument of that name (no header stands in for it); empty when the route has none.
std::string pathArgument(const web::HttpRequest& request, std::string_view name);

// A request for a console operation that reads only one path argument: the method and path of the caller's,
// its headers, and that argument alone.
web::HttpRequest requestWithArgument(const web::HttpRequest& request, std::string name, std::string value);

// A body view over a text the route built; the text must outlive the call.
web::HttpRequestBodyView bodyOf(const std::string& text);

// The reply with its content replaced by the JSON text and its length recomputed; status and headers kept.
void replaceContent(web::HttpReply& reply, std::string json);

}  // namespace api_helper
