#include "cloud/crashdump/MultipartUpload.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>

#include <boost/system/error_code.hpp>
#include <fmt/format.h>

#include "common/http/HttpsClientSession.h"
#include "common/http/RequestHeader.h"
#include "common/utils/Base64.h"
#include "common/utils/HexText.h"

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

// One POST over one connection; the proxy only when given.
int multipartPostOnce(IReporting& reporting, const UploadTarget& target, const http::ProxySettings* proxy,
                      const std::string& requestText, std::size_t maxReplyBytes, std::string& reply)
{
    try
    {
        std::unique_ptr<http::HttpsClientSession> session =
            target.trustedCertificates.empty()
                ? std::make_unique<http::HttpsClientSession>(reporting, target.host, target.port)
                : std::make_unique<http::HttpsClientSession>(reporting, target.host, target.port,
                                                             target.trustedCertificates);
        session->setStepDeadline(target.timeLimit);
        session->setReplyLimits(target.replyLimits);
        if (proxy)
            session->setProxyConfiguration(*proxy);
        boost::system::error_code error;
        session->establishConnection(error);
        if (error)
            return MultipartUploadConnectFailed;
        session->writeRequest(requestText, error);
        if (error)
            return MultipartUploadSendFailed;
        session->readReply(error);
        if (error)
            return MultipartUploadReplyFailed;
        const auto& message = session->reply();
        const int status = message.statusCode();
        reply = message.body.substr(0, maxReplyBytes);
        session->close();
        return status >= 200 && status < 300 ? MultipartUploadOk : MultipartUploadHttpStatus;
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

int uploadMultipartForm(IReporting& reporting, const UploadTarget& target, const std::vector<FormPart>& parts,
                        bool appendValidity, const http::ProxySettings& proxy, std::size_t maxReplyBytes,
                        std::string& reply)
{
    reply.clear();
    const std::string boundary = multipartBoundary();
    std::string body;
    if (!buildMultipartBody(parts, boundary, appendValidity, body))
        return MultipartUploadFileUnreadable;

    http::RequestHeader header;
    header.method = http::Method::Post;
    header.target = target.path;
    header.versionMinor = 1;
    http::setHeader(header.fields, "Host", target.host);
    http::setHeader(header.fields, "Connection", "close");
    http::setHeader(header.fields, "Content-Type", "multipart/form-data; boundary=" + boundary);
    http::setHeader(header.fields, "Content-Length", std::to_string(body.size()));
    const std::string requestText = header.toString() + body;

    const bool viaProxy = proxy.enabled && !proxy.address.empty();
    int result = multipartPostOnce(reporting, target, viaProxy ? &proxy : nullptr, requestText, maxReplyBytes, reply);
    // Only a proxy that cannot be reached sends us past it; a refused upload stays refused.
    if (viaProxy && result == MultipartUploadConnectFailed && proxy.useDirectConnectionIfServerNotAvailable)
        result = multipartPostOnce(reporting, target, nullptr, requestText, maxReplyBytes, reply);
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
