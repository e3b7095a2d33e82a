#include "events/ingestion/AzureSharedKey.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "common/utils/Base64.h"

namespace events
{

namespace
{

std::string sharedKeyLower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Leading and trailing blanks go, inner runs of blanks become one space.
std::string canonicalValue(std::string_view value)
{
    std::string result;
    bool blank = false;
    for (char c : value)
    {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        {
            blank = !result.empty();
            continue;
        }
        if (blank)
            result += ' ';
        blank = false;
        result += c;
    }
    return result;
}

}  // namespace

AzureSharedKey::AzureSharedKey(std::string accountName, std::string_view base64Key)
    : m_accountName(std::move(accountName))
{
    auto key = utils::decodeBase64(base64Key);
    if (!key || key->empty())
        throw std::invalid_argument("The storage account key is not Base64 text");
    m_key = std::move(*key);
}

AzureSharedKey::~AzureSharedKey()
{
    if (!m_key.empty())
        OPENSSL_cleanse(m_key.data(), m_key.size());
}

std::string AzureSharedKey::stringToSign(const Request& request) const
{
    std::map<std::string, std::string> standard;
    std::map<std::string, std::string> service;  // x-ms-*, sorted by lower-case name
    for (const auto& [name, value] : request.headers)
    {
        const std::string lower = sharedKeyLower(name);
        if (lower.starts_with("x-ms-"))
            service[lower] = canonicalValue(value);
        else
            standard[lower] = value;
    }
    const auto field = [&](const char* name) {
        const auto found = standard.find(name);
        return found == standard.end() ? std::string() : found->second;
    };
    // A zero length is signed as no length at all.
    std::string length = field("content-length");
    if (length == "0")
        length.clear();

    std::string text = request.method + "\n";
    text += field("content-encoding") + "\n";
    text += field("content-language") + "\n";
    text += length + "\n";
    text += field("content-md5") + "\n";
    text += field("content-type") + "\n";
    text += field("date") + "\n";
    text += field("if-modified-since") + "\n";
    text += field("if-match") + "\n";
    text += field("if-none-match") + "\n";
    text += field("if-unmodified-since") + "\n";
    text += field("range") + "\n";
    for (const auto& [name, value] : service)
        text += name + ":" + value + "\n";

    text += "/" + m_accountName + request.path;
    std::map<std::string, std::vector<std::string>> query;
    for (const auto& [name, value] : request.query)
        query[sharedKeyLower(name)].push_back(value);
    for (auto& [name, values] : query)
    {
        std::sort(values.begin(), values.end());
        text += "\n" + name + ":";
        for (std::size_t i = 0; i < values.size(); ++i)
            text += (i == 0 ? "" : ",") + values[i];
    }
    return text;
}

std::string AzureSharedKey::authorization(const Request& request) const
{
    const std::string text = stringToSign(request);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), m_key.data(), static_cast<int>(m_key.size()),
             reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length) == nullptr)
        throw std::runtime_error("Cannot sign the storage request");
    return "SharedKey " + m_accountName + ":" +
           utils::encodeBase64(std::string_view(reinterpret_cast<const char*>(digest), length));
}

}  // namespace events
