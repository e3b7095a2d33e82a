#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace crashdump
{

enum FormPartKind : std::int32_t
{
    FormPartText = 0,
    FormPartFile = 7,
};

// One field of the multipart form sent to the crash-report service.
struct FormPart
{
    std::int32_t kind = FormPartText;
    std::string name;
    // Scrambled parts are not sent as plain bytes (see uploadMultipartForm).
    bool scramble = false;
    // A text part's text; a file part's path.
    std::string value;
    // The file name announced for a file part; empty for text parts.
    std::string fileName;
};

// The fields of one upload in the order they are sent, and the path of the file part once it has one.
struct UploadForm
{
    std::vector<FormPart> parts;
    std::filesystem::path filePath;

    // The first part of that name, or null.
    FormPart* find(std::string_view name)
    {
        for (FormPart& part : parts)
            if (part.name == name)
                return &part;
        return nullptr;
    }
};

// The service's answer; fields the reply does not carry stay 0.
struct UploadReply
{
    std::int32_t code = 0;
    std::int32_t exitCode = 0;
    std::int32_t waitMinutes = 0;
    std::int32_t sessionId = 0;
};

// Reply codes the uploader acts on.
enum UploadReplyCode : std::int32_t
{
    UploadReplySendFile = 2,
    UploadReplyBusy = 3,
    UploadReplyFileReceived = 4,
    UploadReplyAlreadyKnown = 5,
};

}  // namespace crashdump
