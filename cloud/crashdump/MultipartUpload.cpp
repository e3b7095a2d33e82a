#include "cloud/crashdump/MultipartUpload.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>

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

// A part's lines before its content.
std::string multipartPartHead(std::string_view boundary, const FormPart& part)
{
    std::string head = fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"", boundary, part.name);
    if (part.kind == FormPartFile)
        head += fmt::format("; filename=\"{}\"\r\nContent-Type: application/octet-stream", part.fileName);
    head += "\r\n";
    head += part.scramble ? "Content-Transfer-Encoding: base64\r\n\r\n" : "\r\n";
    return head;
}

void multipartAppendPart(std::string& body, std::string_view boundary, const FormPart& part, std::string_view content)
{
    body += multipartPartHead(boundary, part);
    body += part.scramble ? utils::encodeBase64(content) : std::string(content);
    body += "\r\n";
}

// The size of a part's content as sent.
std::uint64_t multipartSentSize(const FormPart& part, std::uint64_t size)
{
    return part.scramble ? (size + 2) / 3 * 4 : size;
}

// The body of a form, sent piece by piece so that a file part, a dump of any size, is never held whole: the
// sizes are known beforehand (the Content-Length), the validity hash grows with what is sent.
class MultipartStream
{
public:
    MultipartStream(const std::vector<FormPart>& parts, std::string boundary, bool appendValidity)
        : m_parts(parts), m_boundary(std::move(boundary)), m_appendValidity(appendValidity)
    {
    }

    // The whole body's length; false when a file part cannot be read.
    bool measure(std::uint64_t& length)
    {
        length = 0;
        m_sizes.clear();
        for (const FormPart& part : m_parts)
        {
            std::uint64_t size = part.value.size();
            if (part.kind == FormPartFile)
            {
                std::error_code error;
                size = std::filesystem::file_size(part.value, error);
                if (error)
                    return false;
            }
            m_sizes.push_back(size);
            length += multipartPartHead(m_boundary, part).size() + multipartSentSize(part, size) + 2;
        }
        if (m_appendValidity)
        {
            FormPart validity;
            validity.name = std::string(kValidityPartName);
            length += multipartPartHead(m_boundary, validity).size() + 2 * 32 + 2;
        }
        length += m_boundary.size() + 6;
        return true;
    }

    // Sends the body: 0, a transport code, or -1 when a file no longer gives the bytes it was measured with.
    int send(corelib::TransportRequestHandle* handle)
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
            return corelib::kTransportOutOfMemory;
        const auto emit = [&](std::string_view bytes, bool hashed) {
            if (hashed)
                EVP_DigestUpdate(digest.get(), bytes.data(), bytes.size());
            return corelib::transportWriteBody(handle, bytes.data(), bytes.size());
        };
        for (std::size_t i = 0; i < m_parts.size(); ++i)
        {
            const FormPart& part = m_parts[i];
            int code = emit(multipartPartHead(m_boundary, part), true);
            if (code == 0)
                code = part.kind == FormPartFile
                           ? sendFile(part, m_sizes[i], emit)
                           : emit(part.scramble ? utils::encodeBase64(part.value) : part.value, true);
            if (code == 0)
                code = emit("\r\n", true);
            if (code != 0)
                return code;
        }
        if (m_appendValidity)
        {
            unsigned char hash[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            EVP_DigestFinal_ex(digest.get(), hash, &length);
            FormPart validity;
            validity.name = std::string(kValidityPartName);
            const int code =
                emit(multipartPartHead(m_boundary, validity) + utils::toHexString(hash, length, true) + "\r\n", false);
            if (code != 0)
                return code;
        }
        return emit("--" + m_boundary + "--\r\n", false);
    }

private:
    // A multiple of 3, so that the pieces' Base64 texts join into the whole file's.
    static constexpr std::size_t kFilePiece = 3 * 16384;

    template <typename Emit>
    static int sendFile(const FormPart& part, std::uint64_t size, const Emit& emit)
    {
        std::ifstream in(part.value, std::ios::binary);
        std::string piece(kFilePiece, '\0');
        for (std::uint64_t left = size; left > 0;)
        {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kFilePiece));
            if (!in.read(piece.data(), static_cast<std::streamsize>(want)))
                return -1;
            const std::string_view bytes(piece.data(), want);
            const int code = emit(part.scramble ? std::string_view(utils::encodeBase64(bytes)) : bytes, true);
            if (code != 0)
                return code;
            left -= want;
        }
        return 0;
    }

    const std::vector<FormPart>& m_parts;
    std::string m_boundary;
    bool m_appendValidity;
    std::vector<std::uint64_t> m_sizes;
};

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

// One POST through the runtime's transport, its body streamed; the proxy only when given.
int multipartPostOnce(const UploadTarget& target, const http::ProxySettings* proxy, MultipartStream& body,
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
        std::uint64_t length = 0;
        if (!body.measure(length))
            return MultipartUploadFileUnreadable;
        corelib::TransportBody form;
        form.contentLength = static_cast<std::int64_t>(length);
        form.contentType = contentType;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(target.timeLimit).count();
        const int timeoutSeconds = static_cast<int>(std::clamp<std::int64_t>(seconds, 1, 3600));
        corelib::TransportRequestHandle* handle = nullptr;
        const int opened = corelib::transportOpenRequest(corelib::kTransportPost, destination, credentials, form,
                                                         &handle, "", timeoutSeconds, nullptr);
        if (opened != 0)
            return multipartStatusOf(opened);
        const int sent = body.send(handle);
        if (sent != 0)
        {
            corelib::transportCloseRequest(handle);
            return sent < 0 ? MultipartUploadFileUnreadable : multipartStatusOf(sent);
        }
        std::string text;
        char chunk[4096];
        std::size_t got = 0;
        int read = 0;
        while ((read = corelib::transportReadResponse(handle, chunk, sizeof(chunk), &got)) == 0)
            text.append(chunk, got);
        corelib::transportCloseRequest(handle);
        if (read != corelib::kTransportEndOfData)
            return multipartStatusOf(read);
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
    MultipartStream body(parts, boundary, appendValidity);
    std::uint64_t length = 0;
    if (!body.measure(length))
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
