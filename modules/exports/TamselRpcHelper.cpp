#include "modules/exports/TamselRpcHelper.h"

#include <atomic>
#include <utility>

#include "common/utils/ProductIdentity.h"

namespace korvan_modules_framework
{

namespace
{
std::atomic<std::uint32_t> g_requestCounter{0};

// Nesting of arrays and objects a reply may have; a deeper one does not parse.
constexpr int kReplyDepthBudget = 500;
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

bool TamselRpcHelper::call(const std::string& method, const ParamsWriter& params, corelib::BinaryJsonValue* result,
                           std::uint64_t transactionId, corelib::BinaryJsonValue* error)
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

    // The reply's own length bounds the parse: a zero byte inside it is no end of the text.
    const corelib::BinaryJsonValue root = corelib::jsonParse(reply.c_str(), reply.size(), 0, kReplyDepthBudget);
    // A reply that is no JSON object says nothing about the request: the engine may have done
    // nothing, so it must not read as success.
    if (!root.isObject())
        return false;
    const corelib::BinaryJsonValue failure = root.member("error");
    if (failure.isMissing() || failure.isNull())
    {
        if (result != nullptr)
            *result = root.member("result");
        return true;
    }
    if (error != nullptr)
        *error = failure;
    return false;
}

TamselRpcHelper::Transaction
TamselRpcHelper::TmRpcStartPolicyEdit(const std::string& product, const std::string& version, const std::string& policy)
{
    corelib::BinaryJsonValue result;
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
    const std::int64_t id = accepted ? result.asInt(0) : 0;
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
    corelib::BinaryJsonValue result;
    if (!call("_TM.rpc_api.save_policy", {}, &result, transactionId))
        return {};
    return std::string(result.asString("").narrow(""));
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
