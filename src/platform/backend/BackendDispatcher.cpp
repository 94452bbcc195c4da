#include "platform/backend/BackendDispatcher.h"

#include "platform/backend/BackendCodec.h"
#include "platform/backend/BackendService.h"
#include "platform/engine/Log.h"

using json = nlohmann::json;

namespace {
template <class T>
json Answer(const BackendResult<T>& result) {
    return result.Ok() ? BackendCodec::Success(BackendCodec::Encode(result.Value())) : BackendCodec::Failure(result.Error());
}
}  // namespace

json BackendDispatcher::Handle(BackendService& service, const std::string& operation, const std::string& ticket,
                               const json& body) {
    using C = BackendCodec;
    try {
        if (!body.is_object()) throw BackendCodecError("the request body must be an object");
        if (operation == "LoginWithDeviceId") return Answer(service.LoginWithDeviceId(C::Decode<DeviceLoginRequest>(body)));
        if (operation == "LoginWithGameServices")
            return Answer(service.LoginWithGameServices(C::Decode<GameServicesLoginRequest>(body)));
        if (operation == "Logout") return Answer(service.Logout(ticket));
        if (operation == "GetPlayerCombinedInfo") {
            const json* info = body.contains("InfoRequestParameters") ? &body.at("InfoRequestParameters") : nullptr;
            return Answer(service.GetPlayerCombinedInfo(ticket, info ? C::Decode<CombinedInfoRequest>(*info) : CombinedInfoRequest{}));
        }
        if (operation == "GetAccountInfo")
            return Answer(service.GetAccountInfo(ticket, C::TextField(body, "TitleDisplayName", 512, false)));
        if (operation == "UpdateUserTitleDisplayName")
            return Answer(service.UpdateUserTitleDisplayName(ticket, C::TextField(body, "DisplayName", 512)));
        if (operation == "GetTitleData") return Answer(service.GetTitleData(ticket, C::TextListField(body, "Keys")));
        if (operation == "GetUserData") return Answer(service.GetUserData(ticket, C::TextListField(body, "Keys")));
        if (operation == "UpdateUserData")
            return Answer(service.UpdateUserData(ticket, C::Decode<std::map<std::string, std::string>>(body)));
        if (operation == "AddUserVirtualCurrency")
            return Answer(service.AddUserVirtualCurrency(ticket, C::TextField(body, "VirtualCurrency", 8), C::IntField(body, "Amount")));
        if (operation == "SubtractUserVirtualCurrency")
            return Answer(
                service.SubtractUserVirtualCurrency(ticket, C::TextField(body, "VirtualCurrency", 8), C::IntField(body, "Amount")));
        if (operation == "PurchaseItem") return Answer(service.PurchaseItem(ticket, C::Decode<PurchaseRequest>(body)));
        if (operation == "GetUserInventory") return Answer(service.GetUserInventory(ticket));
        if (operation == "GetFriendsList") return Answer(service.GetFriendsList(ticket));
        if (operation == "AddFriend") return Answer(service.AddFriend(ticket, C::TextField(body, "FriendTitleDisplayName", 512)));
        if (operation == "RemoveFriend") return Answer(service.RemoveFriend(ticket, C::TextField(body, "FriendPlayerId", 64)));
        if (operation == "UpdatePlayerStatistics")
            return Answer(service.UpdatePlayerStatistics(ticket, C::Decode<std::vector<StatisticUpdate>>(body)));
        if (operation == "GetPlayerStatistics") return Answer(service.GetPlayerStatistics(ticket));
        if (operation == "GetLeaderboard")
            return Answer(service.GetLeaderboard(ticket, C::TextField(body, "StatisticName", 128), C::IntField(body, "StartPosition"),
                                                 C::IntField(body, "MaxResultsCount")));
        if (operation == "ExecuteFunction") return Answer(service.ExecuteFunction(ticket, C::Decode<FunctionRequest>(body)));
        return C::Failure(BackendError{BackendErrors::UNKNOWN_OPERATION, "No such operation", operation.substr(0, 64)});
    } catch (const BackendCodecError& error) {
        return C::Failure(BackendError{BackendErrors::INVALID_ARGUMENTS, "The request is malformed", error.what()});
    } catch (const std::exception& error) {
        Log::Error("BackendDispatcher::Handle - {} failed: {}", operation.substr(0, 64), error.what());
        return C::Failure(BackendError{BackendErrors::SERVICE_UNAVAILABLE, "The service cannot answer now", ""});
    }
}
