#include "common/http/HttpMethod.h"

namespace http
{

const char* methodName(Method method) noexcept
{
    switch (method)
    {
    case Method::Delete:
        return "DELETE";
    case Method::Get:
        return "GET";
    case Method::Head:
        return "HEAD";
    case Method::Post:
        return "POST";
    case Method::Put:
        return "PUT";
    case Method::Connect:
        return "CONNECT";
    }
    return "";
}

}  // namespace http
