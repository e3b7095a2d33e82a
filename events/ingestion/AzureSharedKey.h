#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace events
{

// Signs blob service requests with a storage account's shared key: HMAC-SHA256 over the request's
// canonical text, sent as "Authorization: SharedKey <account>:<signature>".
class AzureSharedKey
{
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    struct Request
    {
        std::string method;
        std::string path;  // as sent: escaped, without the query
        Fields query;      // names and values unescaped
        Fields headers;    // every header sent, any letter case
    };

    // base64Key: the key as the service hands it out; std::invalid_argument when it is not Base64.
    AzureSharedKey(std::string accountName, std::string_view base64Key);
    ~AzureSharedKey();
    AzureSharedKey(const AzureSharedKey&) = delete;
    AzureSharedKey& operator=(const AzureSharedKey&) = delete;

    // The text the signature covers.
    std::string stringToSign(const Request& request) const;
    // The value of the Authorization header.
    std::string authorization(const Request& request) const;

private:
    std::string m_accountName;
    std::string m_key;
};

}  // namespace events
