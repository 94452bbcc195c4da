#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/backend/BackendRecords.h"

// A JSON message that does not have the expected shape; the text names the field.
class BackendCodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Turns the backend's records into JSON and back. Reading is strict: a
// missing field, a wrong type, a text that is too long or a number out of
// range is refused with a BackendCodecError, never guessed at.
class BackendCodec {
public:
    static nlohmann::json Encode(const CombinedInfoRequest& value);
    static nlohmann::json Encode(const DeviceLoginRequest& value);
    static nlohmann::json Encode(const GameServicesLoginRequest& value);
    static nlohmann::json Encode(const PurchaseRequest& value);
    static nlohmann::json Encode(const FunctionRequest& value);
    static nlohmann::json Encode(const std::vector<StatisticUpdate>& value);

    static nlohmann::json Encode(const BackendEmpty& value);
    static nlohmann::json Encode(const LoginResult& value);
    static nlohmann::json Encode(const CombinedInfo& value);
    static nlohmann::json Encode(const AccountInfo& value);
    static nlohmann::json Encode(const std::string& displayName);
    static nlohmann::json Encode(const std::map<std::string, std::string>& data);
    static nlohmann::json Encode(const CurrencyChange& value);
    static nlohmann::json Encode(const std::vector<ItemInstance>& items);
    static nlohmann::json Encode(const InventoryResult& value);
    static nlohmann::json Encode(const std::vector<FriendInfo>& friends);
    static nlohmann::json Encode(const std::vector<StatisticValue>& values);
    static nlohmann::json Encode(const std::vector<LeaderboardEntry>& entries);
    static nlohmann::json Encode(const FunctionResult& value);

    template <class T>
    static T Decode(const nlohmann::json& json);

    // Single fields of a request body, checked the same way.
    static std::string TextField(const nlohmann::json& body, const char* name, size_t limit, bool required = true);
    static int IntField(const nlohmann::json& body, const char* name);
    // A list of texts; empty when absent.
    static std::vector<std::string> TextListField(const nlohmann::json& body, const char* name);

    // The answer envelope: {"code":200,"data":...} or {"code":400,"error":...,"errorMessage":...,"errorDetails":...}.
    static nlohmann::json Success(nlohmann::json data);
    static nlohmann::json Failure(const BackendError& error);
    // The data of a successful envelope, or the error of a failed one.
    static BackendResult<nlohmann::json> Open(const nlohmann::json& envelope);
};
