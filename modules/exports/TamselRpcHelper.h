#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "corelib/runtime/BinaryJsonValue.h"
#include "modules/exports/KorvanJsonWriter.h"

namespace korvan_modules_framework
{

// The JSON-RPC client of the configuration engine. Requests carry a process-wide counter as their id.
class TamselRpcHelper
{
public:
    using ParamsWriter = std::function<void(korvanjson::Writer&)>;

    // A policy-edit transaction; closed ("_TM.rpc_api.transaction_close") once, when it goes out of scope.
    class Transaction
    {
    public:
        Transaction() = default;
        Transaction(TamselRpcHelper* helper, std::uint64_t id) noexcept : m_helper(helper), m_id(id) {}
        Transaction(Transaction&& other) noexcept;
        Transaction& operator=(Transaction&& other) noexcept;
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        ~Transaction();

        std::uint64_t id() const noexcept { return m_id; }
        explicit operator bool() const noexcept { return m_id != 0; }
        void close() noexcept;

    private:
        TamselRpcHelper* m_helper = nullptr;
        std::uint64_t m_id = 0;
    };

    virtual ~TamselRpcHelper() = default;

    // Sends one request text; the reply text goes into `reply`. False when it could not be sent.
    virtual bool sendRequest(const std::string& request, std::string& reply) = 0;

    // True when the reply is a JSON object whose "error" is absent or null; then the "result" goes to `result`
    // when asked. Otherwise the "error" goes to `error` when asked. A reply that does not parse as a JSON object
    // is no answer: false, and nothing is handed over.
    bool call(const std::string& method, const ParamsWriter& params, corelib::BinaryJsonValue* result = nullptr,
              std::uint64_t transactionId = 0, corelib::BinaryJsonValue* error = nullptr);

    Transaction TmRpcStartPolicyEdit(const std::string& product, const std::string& version, const std::string& policy);
    bool TmRpcWrite(const ParamsWriter& values, std::uint64_t transactionId);
    std::string TmRpcSavePolicy(std::uint64_t transactionId);

    // A new edit of an empty policy for this product and its major version.
    Transaction startPolicyEdit(const std::string& policy);
    // One (path, value) pair of the edit, with its policy flag.
    bool addToPolicy(const std::string& name, const std::string& value, std::uint32_t flag,
                     const Transaction& transaction);
    // The saved policy; nothing when the engine saved none.
    std::optional<std::string> savePolicy(const Transaction& transaction);
};

}  // namespace korvan_modules_framework
