#include "cloud/crashdump/MultipartUpload.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>

#include <fmt/format.h>

#include "common/utils/Base64.h"
#include "common/utils/HexText.h"
#include "corelib/runtime/HttpTransport.h"
#include "corelib/runtime/TlsChainVerifier.h"

namespace crashdump
{

namespace
{

constexpr int kParseUploadReplyFailed = 10;
constexpr int kHighestReplyCode = 6;

std::optional<std::string> multipartReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

std::string multipartSha256Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return utils::toHexString(digest, length, true);
}

std::string multipartBoundary()
{
    unsigned char random[16] = {};
    RAND_bytes(random, sizeof random);
    return "----VqFormBoundary" + utils::toHexString(random, sizeof random, true);
}

void multipartAppendPart(std::string& body, std::string_view boundary, const FormPart& part, std::string_view content)
{
    body += fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"", boundary, part.name);
    if (part.kind == FormPartFile)
        body += fmt::format("; filename=\"{}\"\r\nContent-Type: application/octet-stream", part.fileName);
    body += "\r\n";
    if (part.scramble)
        body += "Content-Transfer-Encoding: base64\r\n\r\n" + utils::encodeBase64(content);
    else
        body.append("\r\n").append(content);
    body += "\r\n";
}

int multipartStatusOf(int code)
{
    switch (code)
    {
    case corelib::kTransportOutOfMemory:
    case corelib::kTransportResolveFailed:
    case corelib::kTransportConnectFailed:
    case corelib::kTransportProxyResolveFailed:
    case corelib::kTransportProxyConnectFailed:
    case corelib::kTransportTlsRequired:
    case corelib::kTransportInvalidArgument:
        return MultipartUploadConnectFailed;
    case corelib::kTransportSendFailed:
        return MultipartUploadSendFailed;
    case corelib::kTransportMalformedReply:
    case corelib::kTransportReceiveFailed:
    case corelib::kTransportTruncated:
        return MultipartUploadReplyFailed;
    default:
        return MultipartUploadHttpStatus;
    }
}

// One POST through the runtime's transport; the proxy only when given.
int multipartPostOnce(const UploadTarget& target, const http::ProxySettings* proxy, const std::string& body,
                      const std::string& contentType, std::size_t maxReplyBytes, std::string& reply)
{
    try
    {
        const corelib::TlsChainVerifier verifier(target.trustedCertificates, true);
        corelib::TransportTarget destination;
        destination.host = target.host;
        destination.port = target.port;
        destination.path = target.path;
        destination.verifier = target.trustedCertificates.empty() ? nullptr : &verifier;
        destination.maxHeadBytes = target.replyLimits.headBytes;
        destination.maxBodyBytes = target.replyLimits.bodyBytes;
        corelib::TransportCredentials credentials;
        if (proxy != nullptr)
        {
            destination.proxyHost = proxy->address;
            destination.proxyPort = proxy->port;
            credentials.proxyUser = proxy->user;
            credentials.proxyPassword = proxy->password;
        }
        corelib::TransportBody form;
        form.bytes = body;
        form.contentType = contentType;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(target.timeLimit).count();
        const int timeoutSeconds = static_cast<int>(std::clamp<std::int64_t>(seconds, 1, 3600));
        corelib::TransportRequestHandle* handle = nullptr;
        const int opened = corelib::transportOpenRequest(corelib::kTransportPost, destination, credentials, form,
                                                         &handle, "", timeoutSeconds, nullptr);
        if (opened != 0)
            return multipartStatusOf(opened);
        std::string text;
        char chunk[4096];
        std::size_t got = 0;
        int read = 0;
        while ((read = corelib::transportReadResponse(handle, chunk, sizeof(chunk), &got)) == 0)
            text.append(chunk, got);
        corelib::transportCloseRequest(handle);
        if (read != corelib::kTransportEndOfData)
            return MultipartUploadReplyFailed;
        reply = text.substr(0, maxReplyBytes);
        return MultipartUploadOk;
    }
    catch (const std::exception&)
    {
        return MultipartUploadConnectFailed;
    }
}

}  // namespace

bool buildMultipartBody(const std::vector<FormPart>& parts, std::string_view boundary, bool appendValidity,
                        std::string& body)
{
    body.clear();
    for (const FormPart& part : parts)
    {
        if (part.kind == FormPartFile)
        {
            const std::optional<std::string> bytes = multipartReadFile(part.value);
            if (!bytes)
                return false;
            multipartAppendPart(body, boundary, part, *bytes);
        }
        else
        {
            multipartAppendPart(body, boundary, part, part.value);
        }
    }
    if (appendValidity)
    {
        FormPart validity;
        validity.name = std::string(kValidityPartName);
        multipartAppendPart(body, boundary, validity, multipartSha256Hex(body));
    }
    body += fmt::format("--{}--\r\n", boundary);
    return true;
}

int uploadMultipartForm(IReporting& /*reporting*/, const UploadTarget& target, const std::vector<FormPart>& parts,
                        bool appendValidity, const http::ProxySettings& proxy, std::size_t maxReplyBytes,
                        std::string& reply)
{
    reply.clear();
    const std::string boundary = multipartBoundary();
    std::string body;
    if (!buildMultipartBody(parts, boundary, appendValidity, body))
        return MultipartUploadFileUnreadable;

    const std::string contentType = "multipart/form-data; boundary=" + boundary;
    const bool viaProxy = proxy.enabled && !proxy.address.empty();
    int result = multipartPostOnce(target, viaProxy ? &proxy : nullptr, body, contentType, maxReplyBytes, reply);
    // Only a proxy that cannot be reached sends us past it; a refused upload stays refused.
    if (viaProxy && result == MultipartUploadConnectFailed && proxy.useDirectConnectionIfServerNotAvailable)
        result = multipartPostOnce(target, nullptr, body, contentType, maxReplyBytes, reply);
    return result;
}

int parseUploadReply(std::string_view text, UploadReply& reply)
{
    const auto readInteger = [text](std::string_view key) -> std::optional<std::int32_t> {
        const std::size_t at = text.find(key);
        if (at == std::string_view::npos)
            return std::nullopt;
        const char* begin = text.data() + at + key.size();
        const char* end = text.data() + text.size();
        std::int32_t value = 0;
        const auto [next, error] = std::from_chars(begin, end, value);
        if (error != std::errc() || next == begin)
            return std::nullopt;
        return value;
    };
    const std::optional<std::int32_t> code = readInteger("vms_reply=");
    if (!code || *code < 0 || *code > kHighestReplyCode)
        return kParseUploadReplyFailed;
    reply.code = *code;
    if (const auto exitCode = readInteger("vms_exitcode="))
        reply.exitCode = *exitCode;
    if (const auto wait = readInteger("vms_waitminutes="))
        reply.waitMinutes = *wait;
    if (const auto session = readInteger("vms_sessionid="))
        reply.sessionId = *session;
    return 0;
}

}  // namespace crashdump
