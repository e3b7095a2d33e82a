#include "modules/exports/TamselRpcHelper.h"

#include <atomic>
#include <utility>

#include "common/json/JsonObject.h"
#include "common/utils/ProductIdentity.h"

namespace korvan_modules_framework
{

namespace
{
std::atomic<std::uint32_t> g_requestCounter{0};

utils::JsonValuePtr memberOf(const utils::JsonValuePtr& root, const char* name)
{
    if (!root || !root->isObject())
        return nullptr;
    return root->asObject().find(name);
}

std::int64_t integerOf(const utils::JsonValuePtr& value)
{
    if (!value)
        return 0;
    switch (value->kind())
    {
    case utils::JsonValue::Int:
    case utils::JsonValue::UInt:
        return value->intValue();
    case utils::JsonValue::Double:
        return static_cast<std::int64_t>(value->doubleValue());
    default:
        return 0;
    }
}
}  // namespace

TamselRpcHelper::Transaction::Transaction(Transaction&& other) noexcept
    : m_helper(other.m_helper), m_id(std::exchange(other.m_id, 0))
{
}

TamselRpcHelper::Transaction& TamselRpcHelper::Transaction::operator=(Transaction&& other) noexcept
{
    if (this != &other)
    {
        close();
        m_helper = other.m_helper;
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

TamselRpcHelper::Transaction::~Transaction()
{
    close();
}

void TamselRpcHelper::Transaction::close() noexcept
{
    const std::uint64_t id = std::exchange(m_id, 0);
    if (id == 0 || m_helper == nullptr)
        return;
    try
    {
        m_helper->call("_TM.rpc_api.transaction_close", {}, nullptr, id);
    }
    catch (...)
    {
        // Closing is best effort: the engine ends abandoned transactions itself.
    }
}

bool TamselRpcHelper::call(const std::string& method, const ParamsWriter& params, utils::JsonValuePtr* result,
                           std::uint64_t transactionId, utils::JsonValuePtr* error)
{
    korvanjson::Writer writer;
    writer.member("id", static_cast<std::uint64_t>(++g_requestCounter));
    writer.member("method", method);
    writer.beginObject("params");
    if (transactionId != 0)
        writer.member("transaction_id", static_cast<std::int64_t>(transactionId));
    if (params)
        params(writer);
    std::string reply;
    if (!sendRequest(writer.finish(), reply))
        return false;

    utils::JsonValuePtr root;
    try
    {
        root = utils::JsonValue::parseTextDefault(reply);
    }
    catch (const std::exception&)
    {
        root = nullptr;
    }
    // A reply that is no JSON object says nothing about the request: the engine may have done
    // nothing, so it must not read as success.
    if (!root || !root->isObject())
        return false;
    const utils::JsonValuePtr failure = memberOf(root, "error");
    if (!failure || failure->isNull())
    {
        if (result != nullptr)
            *result = memberOf(root, "result");
        return true;
    }
    if (error != nullptr)
        *error = failure;
    return false;
}

TamselRpcHelper::Transaction
TamselRpcHelper::TmRpcStartPolicyEdit(const std::string& product, const std::string& version, const std::string& policy)
{
    utils::JsonValuePtr result;
    const bool accepted = call(
        "_TM.rpc_api.start_policy_edit",
        [&](korvanjson::Writer& writer) {
            writer.member("product", product);
            if (!version.empty())
                writer.member("version", version);
            if (!policy.empty())
                writer.member("policy", policy);
        },
        &result);
    const std::int64_t id = accepted ? integerOf(result) : 0;
    return Transaction(this, static_cast<std::uint64_t>(id));
}

bool TamselRpcHelper::TmRpcWrite(const ParamsWriter& values, std::uint64_t transactionId)
{
    return call(
        "_TM.rpc_api.screen_values_set",
        [&](korvanjson::Writer& writer) {
            writer.beginObject("values");
            if (values)
                values(writer);
            writer.endObject();
        },
        nullptr, transactionId);
}

std::string TamselRpcHelper::TmRpcSavePolicy(std::uint64_t transactionId)
{
    utils::JsonValuePtr result;
    if (!call("_TM.rpc_api.save_policy", {}, &result, transactionId) || !result || !result->isString())
        return {};
    return result->text();
}

TamselRpcHelper::Transaction TamselRpcHelper::startPolicyEdit(const std::string& policy)
{
    const std::string_view version = utils::kProductFullVersion;
    return TmRpcStartPolicyEdit("vq", std::string(version.substr(0, version.find('.'))), policy);
}

bool TamselRpcHelper::addToPolicy(const std::string& name, const std::string& value, std::uint32_t flag,
                                  const Transaction& transaction)
{
    return TmRpcWrite(
        [&](korvanjson::Writer& writer) {
            writer.member(name, value);
            writer.endObject();
            writer.beginObject("flags");
            writer.beginObject(name);
            writer.member("policy_flag", flag);
        },
        transaction.id());
}

std::optional<std::string> TamselRpcHelper::savePolicy(const Transaction& transaction)
{
    std::string policy = TmRpcSavePolicy(transaction.id());
    if (policy.empty())
        return std::nullopt;
    return policy;
}

}  // namespace korvan_modules_framework
