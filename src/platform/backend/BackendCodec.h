#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend/BackendRecords.h"
#include "platform/backend/BackendTransport.h"

// A JSON message that does not have the expected shape; the text names the field.
class BackendCodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Turns the backend's records into the JSON of its HTTP interface and back
// (docs/backend-api.md). Reading is strict: a missing field, a wrong type, a
// text that is too long or a number out of range is refused with a
// BackendCodecError, never guessed at. Both transports go through it.
class BackendCodec {
public:
    static nlohmann::json Encode(const DeviceSignIn& value);
    static nlohmann::json Encode(const GameServicesSignIn& value);
    static nlohmann::json Encode(const PurchaseRequest& value);
    // {"statistics": [...]}, asked and answered alike.
    static nlohmann::json Encode(const std::vector<Statistic>& values);

    static nlohmann::json Encode(const SignInResult& value);
    static nlohmann::json Encode(const Profile& value);
    static nlohmann::json Encode(const AccountInfo& value);
    static nlohmann::json Encode(const std::string& displayName);
    // {"values": {...}}: title data, per-player data.
    static nlohmann::json Encode(const std::map<std::string, std::string>& values);
    static nlohmann::json Encode(const CurrencyChange& value);
    static nlohmann::json Encode(const std::vector<InventoryItem>& items);
    static nlohmann::json Encode(const InventoryContents& value);
    static nlohmann::json Encode(const std::vector<Friend>& friends);
    static nlohmann::json Encode(const std::vector<LeaderboardEntry>& entries);
    // A server-side function's result is the answer itself.
    static nlohmann::json Encode(const nlohmann::json& functionResult) { return functionResult; }

    template <class T>
    static T Decode(const nlohmann::json& json);

    // "account,balances,inventory,playerData,statistics" and back; an unknown name is refused.
    static std::string PartNames(const ProfileParts& parts);
    static ProfileParts Parts(const std::string& names);

    // Single fields of a request body, checked the same way.
    static std::string TextField(const nlohmann::json& body, const char* name, size_t limit);
    // The value when it is a JSON integer within int range, whatever its size on the wire.
    static std::optional<int> IntOf(const nlohmann::json& value);
    static int IntField(const nlohmann::json& body, const char* name);
    // A decimal integer given as text (a query parameter).
    static int IntText(const std::string& text, const char* name);

    // Percent-encoding of a path segment or a query value: letters, digits and "-._~" stay.
    static std::string Escape(const std::string& text);
    // None when an escape is broken.
    static std::optional<std::string> Unescape(const std::string& text);

    // The HTTP status of each kind of error.
    static int Status(BackendErrorCode code);
    static std::optional<BackendErrorCode> ErrorCodeNamed(const std::string& name);

    // 200 with the data, or 204 without a body for an empty answer.
    static BackendAnswer Success(nlohmann::json data);
    static BackendAnswer Success(const BackendEmpty&) { return BackendAnswer{204, nullptr}; }
    // The error's status and {"error": name, "message": ..., "details": ...}.
    static BackendAnswer Failure(const BackendError& error);
    // The data of a successful answer (an empty object for 204), or the error of a failed one.
    static BackendResult<nlohmann::json> Open(const BackendAnswer& answer);
};
