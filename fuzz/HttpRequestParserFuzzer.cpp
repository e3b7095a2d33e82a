// The HTTP request head parser on any bytes, fed one byte at a time as the connection feeds it.
#include <cstddef>
#include <cstdint>

#include "web/http/HttpRequest.h"
#include "web/server/RequestParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    web::HttpRequest request;
    web::RequestParser parser;
    for (std::size_t i = 0; i < size; ++i)
    {
        const web::ParseResult result = parser.consume(request, static_cast<char>(data[i]));
        if (result == web::Complete)
        {
            // What follows the head is body; the head is what handlers read.
            [[maybe_unused]] const std::string* host = request.findHeader("Host");
            [[maybe_unused]] const auto lengths = request.getHeaderValues("Content-Length");
            break;
        }
        if (result == web::Invalid)
            break;
    }
    return 0;
}
