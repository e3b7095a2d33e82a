#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/crashdump/UploadForm.h"
#include "common/http/ProxySettings.h"
#include "common/http/ReplyLimits.h"
#include "common/utils/Ticks.h"

class IReporting;

namespace crashdump
{

// Where a form goes: HTTPS to host and port, POST to path. Empty trustedCertificates: the machine's roots.
struct UploadTarget
{
    std::string host;
    std::uint16_t port = 443;
    std::string path;
    std::string trustedCertificates;
    utils::Ticks timeLimit{600'000'000};  // 60 s for each network step
    // The service answers a few short lines: a reply past these fails the upload (MultipartUploadReplyFailed).
    http::ReplyLimits replyLimits{65'536, 1'048'576};
};

// Status codes of uploadMultipartForm.
enum MultipartUploadStatus : int
{
    MultipartUploadOk = 0,
    MultipartUploadFileUnreadable = 1,
    MultipartUploadConnectFailed = 2,
    MultipartUploadSendFailed = 3,
    MultipartUploadReplyFailed = 4,
    MultipartUploadHttpStatus = 5,
};

// The name of the part that uploadMultipartForm appends when asked: the lower-case hexadecimal SHA-256 of
// the body bytes that come before that part, so the service can tell a whole form from a cut one.
inline constexpr std::string_view kValidityPartName = "vmc_valid";

// The multipart/form-data body of the parts with the boundary. A scrambled part is sent Base64 encoded and
// says so in its "Content-Transfer-Encoding"; the others go as they are. A file part carries the file's
// bytes under its announced file name as "application/octet-stream". False when a file cannot be read.
bool buildMultipartBody(const std::vector<FormPart>& parts, std::string_view boundary, bool appendValidity,
                        std::string& body);

// Sends the parts as one multipart/form-data POST, through the proxy when it is enabled (and then directly,
// when the proxy cannot be reached and the proxy allows it). Keeps at most maxReplyBytes of the reply body.
// 0 on success (a 2xx status), else one of MultipartUploadStatus.
int uploadMultipartForm(IReporting& reporting, const UploadTarget& target, const std::vector<FormPart>& parts,
                        bool appendValidity, const http::ProxySettings& proxy, std::size_t maxReplyBytes,
                        std::string& reply);

// Reads "vms_reply=" (required, 0 to 6), and "vms_exitcode=", "vms_waitminutes=", "vms_sessionid=" when
// present with an integer. 0 on success, 10 when the reply code is missing or out of range.
int parseUploadReply(std::string_view text, UploadReply& reply);

}  // namespace crashdump
