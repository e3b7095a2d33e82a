#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/http/ProxySettings.h"

namespace http
{

// What one hand-written request says.
struct HttpRequestParameters
{
    std::string host;
    std::uint16_t port = 0;
    ProxySettings proxy;  // only user and password are read by buildHttpRequest
    const std::uint8_t* body = nullptr;
    std::uint32_t bodySize = 0;
    std::string path;  // origin form, already escaped
    std::string credential;
    std::vector<std::string> cookies;
    std::map<std::string, std::string> extraHeaders;
    // Filled by the reputation transport with the reply body; capacity on entry, length on success.
    std::uint8_t* replyBuffer = nullptr;
    std::uint32_t replyLength = 0;
};

// Options of buildHttpRequest; values are combined with '|'. Bits not listed have no effect.
enum HttpRequestFlags : std::uint32_t
{
    ViaProxy = 0x1,
    KeepAlive = 0x2,
    ConnectionClose = 0x4,
    Cookies = 0x8,
    Http11 = 0x10,
    HttpScheme = 0x20,
    HttpsScheme = 0x40,
    MethodConnect = 0x80,
    MethodGet = 0x100,
    MethodPost = 0x200,
    MethodPut = 0x400,
    ProxyAuthorization = 0x800,
    BearerAuthorization = 0x1000,
    ContentLength = 0x2000,
    OriginForm = 0x4000,
    MethodDelete = 0x8000,
    ContentTypeJson = 0x10000,
    ContentTypeForm = 0x20000,
    AcceptJson = 0x40000,
    BasicAuthorization = 0x100000,
    HostWithoutPort = 0x200000,
    AcceptDeflate = 0x400000,
    ExtraHeaders = 0x800000,
};

// The whole request text: request line, fields, empty line and, with ContentLength, the body.
std::string buildHttpRequest(const HttpRequestParameters& parameters, std::uint32_t flags);

// "Basic " and the Base64 of "user:password".
std::string basicCredentials(const std::string& user, const std::string& password);

}  // namespace http
