#include "platform/backend/BackendCodec.h"

#include <limits>

#include <fmt/format.h>

using json = nlohmann::json;

namespace {

constexpr size_t TEXT_LIMIT = 4096;
constexpr size_t LIST_LIMIT = 10000;

// A checked view of one JSON object, for reading fields by name.
class Reader {
public:
    Reader(const json& value, std::string path) : value_(value), path_(std::move(path)) {
        if (!value_.is_object()) Fail(path_.empty() ? "the message" : path_, "must be an object");
    }

    bool Has(const char* name) const { return value_.contains(name) && !value_.at(name).is_null(); }

    std::string Text(const char* name, size_t limit = TEXT_LIMIT, bool required = true) const {
        if (!Has(name)) {
            if (required) Fail(Name(name), "is missing");
            return {};
        }
        const json& v = value_.at(name);
        if (!v.is_string()) Fail(Name(name), "must be a text");
        const auto& s = v.get_ref<const std::string&>();
        if (s.size() > limit) Fail(Name(name), fmt::format("is longer than {} bytes", limit));
        return s;
    }

    int Int(const char* name, bool required = true, int fallback = 0) const {
        if (!Has(name)) {
            if (required) Fail(Name(name), "is missing");
            return fallback;
        }
        return IntValue(value_.at(name), Name(name));
    }

    bool Bool(const char* name, bool fallback = false) const {
        if (!Has(name)) return fallback;
        const json& v = value_.at(name);
        if (!v.is_boolean()) Fail(Name(name), "must be true or false");
        return v.get<bool>();
    }

    const json& Array(const char* name, bool required = true) const {
        static const json EMPTY = json::array();
        if (!Has(name)) {
            if (required) Fail(Name(name), "is missing");
            return EMPTY;
        }
        const json& v = value_.at(name);
        if (!v.is_array()) Fail(Name(name), "must be a list");
        if (v.size() > LIST_LIMIT) Fail(Name(name), "has too many entries");
        return v;
    }

    const json& Object(const char* name) const {
        if (!Has(name)) Fail(Name(name), "is missing");
        const json& v = value_.at(name);
        if (!v.is_object()) Fail(Name(name), "must be an object");
        return v;
    }

    const json& Any(const char* name) const {
        static const json NONE;
        return Has(name) ? value_.at(name) : NONE;
    }

    std::string Name(const char* name) const { return path_.empty() ? name : path_ + "." + name; }

    static int IntValue(const json& v, const std::string& where) {
        if (!v.is_number_integer()) Fail(where, "must be an integer");
        auto n = v.get<int64_t>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) Fail(where, "is out of range");
        return static_cast<int>(n);
    }

    [[noreturn]] static void Fail(const std::string& where, const std::string& problem) {
        throw BackendCodecError(where + " " + problem);
    }

private:
    const json& value_;
    std::string path_;
};

std::map<std::string, std::string> TextMap(const json& value, const std::string& where) {
    if (!value.is_object()) Reader::Fail(where, "must be an object");
    if (value.size() > LIST_LIMIT) Reader::Fail(where, "has too many entries");
    std::map<std::string, std::string> out;
    for (const auto& item : value.items()) {
        if (!item.value().is_string()) Reader::Fail(where + "." + item.key(), "must be a text");
        if (item.key().size() > TEXT_LIMIT) Reader::Fail(where, "has a key that is too long");
        out[item.key()] = item.value().get<std::string>();
    }
    return out;
}

std::vector<std::string> TextList(const json& list, const std::string& where) {
    std::vector<std::string> out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_string()) Reader::Fail(fmt::format("{}[{}]", where, i), "must be a text");
        out.push_back(list[i].get<std::string>());
    }
    return out;
}

ItemInstance ReadItem(const json& value, const std::string& where) {
    Reader r(value, where);
    return ItemInstance{r.Text("ItemId", 128), r.Text("ItemClass", 128), r.Text("ItemInstanceId", 128),
                        r.Text("CatalogVersion", 128, false), r.Int("UnitPrice", false), r.Text("UnitCurrency", 8, false)};
}

json WriteItem(const ItemInstance& item) {
    return json{{"ItemId", item.ItemId}, {"ItemClass", item.ItemClass}, {"ItemInstanceId", item.ItemInstanceId},
                {"CatalogVersion", item.CatalogVersion}, {"UnitPrice", item.UnitPrice}, {"UnitCurrency", item.UnitCurrency}};
}

std::map<std::string, int> Balances(const json& value, const std::string& where) {
    if (!value.is_object()) Reader::Fail(where, "must be an object");
    std::map<std::string, int> out;
    for (const auto& item : value.items()) out[item.key()] = Reader::IntValue(item.value(), where + "." + item.key());
    return out;
}

std::vector<ItemInstance> Items(const json& list, const std::string& where) {
    std::vector<ItemInstance> items;
    for (size_t i = 0; i < list.size(); ++i) items.push_back(ReadItem(list[i], fmt::format("{}[{}]", where, i)));
    return items;
}

json WriteItems(const std::vector<ItemInstance>& items) {
    json list = json::array();
    for (const auto& item : items) list.push_back(WriteItem(item));
    return list;
}

std::vector<StatisticValue> Statistics(const json& list, const std::string& where) {
    std::vector<StatisticValue> out;
    for (size_t i = 0; i < list.size(); ++i) {
        Reader r(list[i], fmt::format("{}[{}]", where, i));
        out.push_back(StatisticValue{r.Text("StatisticName", 128), r.Int("Value")});
    }
    return out;
}

json WriteStatistics(const std::vector<StatisticValue>& values) {
    json list = json::array();
    for (const auto& v : values) list.push_back(json{{"StatisticName", v.StatisticName}, {"Value", v.Value}});
    return list;
}

}  // namespace

json BackendCodec::Encode(const CombinedInfoRequest& v) {
    return json{{"GetUserAccountInfo", v.GetAccountInfo},        {"GetPlayerProfile", v.GetPlayerProfile},
                {"GetUserVirtualCurrency", v.GetUserVirtualCurrency}, {"GetUserInventory", v.GetUserInventory},
                {"GetUserData", v.GetUserData},                  {"GetPlayerStatistics", v.GetPlayerStatistics}};
}

template <>
CombinedInfoRequest BackendCodec::Decode<CombinedInfoRequest>(const json& value) {
    Reader r(value, "InfoRequestParameters");
    return CombinedInfoRequest{r.Bool("GetUserAccountInfo"), r.Bool("GetPlayerProfile"), r.Bool("GetUserVirtualCurrency"),
                               r.Bool("GetUserInventory"),   r.Bool("GetUserData"),      r.Bool("GetPlayerStatistics")};
}

json BackendCodec::Encode(const DeviceLoginRequest& v) {
    return json{{"TitleId", v.TitleId}, {"AndroidDeviceId", v.DeviceId}, {"AndroidDevice", v.DeviceModel},
                {"CreateAccount", v.CreateAccount}, {"InfoRequestParameters", Encode(v.Info)}};
}

template <>
DeviceLoginRequest BackendCodec::Decode<DeviceLoginRequest>(const json& value) {
    Reader r(value, "");
    DeviceLoginRequest out{r.Text("TitleId", 128), r.Text("AndroidDeviceId", 256), r.Text("AndroidDevice", 256, false),
                           r.Bool("CreateAccount"), {}};
    if (r.Has("InfoRequestParameters")) out.Info = Decode<CombinedInfoRequest>(r.Object("InfoRequestParameters"));
    return out;
}

json BackendCodec::Encode(const GameServicesLoginRequest& v) {
    return json{{"TitleId", v.TitleId}, {"ServerAuthCode", v.ServerAuthCode}, {"CreateAccount", v.CreateAccount},
                {"InfoRequestParameters", Encode(v.Info)}};
}

template <>
GameServicesLoginRequest BackendCodec::Decode<GameServicesLoginRequest>(const json& value) {
    Reader r(value, "");
    GameServicesLoginRequest out{r.Text("TitleId", 128), r.Text("ServerAuthCode", 1024), r.Bool("CreateAccount"), {}};
    if (r.Has("InfoRequestParameters")) out.Info = Decode<CombinedInfoRequest>(r.Object("InfoRequestParameters"));
    return out;
}

json BackendCodec::Encode(const PurchaseRequest& v) {
    return json{{"ItemId", v.ItemId}, {"CatalogVersion", v.CatalogVersion}, {"Price", v.Price}, {"VirtualCurrency", v.Currency}};
}

template <>
PurchaseRequest BackendCodec::Decode<PurchaseRequest>(const json& value) {
    Reader r(value, "");
    return PurchaseRequest{r.Text("ItemId", 128), r.Text("CatalogVersion", 128, false), r.Int("Price"), r.Text("VirtualCurrency", 8)};
}

json BackendCodec::Encode(const FunctionRequest& v) {
    return json{{"FunctionName", v.FunctionName}, {"FunctionParameter", v.FunctionParameter},
                {"GeneratePlayStreamEvent", v.GeneratePlayStreamEvent}};
}

template <>
FunctionRequest BackendCodec::Decode<FunctionRequest>(const json& value) {
    Reader r(value, "");
    FunctionRequest out{r.Text("FunctionName", 128), r.Any("FunctionParameter"), r.Bool("GeneratePlayStreamEvent")};
    if (out.FunctionParameter.is_null()) out.FunctionParameter = json::object();
    return out;
}

json BackendCodec::Encode(const std::vector<StatisticUpdate>& v) {
    json list = json::array();
    for (const auto& u : v) list.push_back(json{{"StatisticName", u.StatisticName}, {"Value", u.Value}});
    return json{{"Statistics", list}};
}

template <>
std::vector<StatisticUpdate> BackendCodec::Decode<std::vector<StatisticUpdate>>(const json& value) {
    Reader r(value, "");
    std::vector<StatisticUpdate> out;
    for (const auto& v : Statistics(r.Array("Statistics"), "Statistics")) out.push_back(StatisticUpdate{v.StatisticName, v.Value});
    return out;
}

json BackendCodec::Encode(const BackendEmpty&) { return json::object(); }

template <>
BackendEmpty BackendCodec::Decode<BackendEmpty>(const json& value) {
    Reader r(value, "");
    return BackendEmpty{};
}

json BackendCodec::Encode(const CombinedInfo& v) {
    json out = json::object();
    if (v.Account)
        out["AccountInfo"] = json{{"PlayerId", v.Account->PlayerId}, {"TitleDisplayName", v.Account->DisplayName},
                                  {"Created", v.Account->Created}};
    if (v.Profile) out["PlayerProfile"] = json{{"PlayerId", v.Profile->PlayerId}, {"DisplayName", v.Profile->DisplayName}};
    if (v.VirtualCurrency) out["UserVirtualCurrency"] = *v.VirtualCurrency;
    if (v.Inventory) out["UserInventory"] = WriteItems(*v.Inventory);
    if (v.UserData) {
        json data = json::object();
        for (const auto& [key, value] : *v.UserData) data[key] = json{{"Value", value}};
        out["UserData"] = data;
    }
    if (v.Statistics) out["PlayerStatistics"] = WriteStatistics(*v.Statistics);
    return out;
}

template <>
CombinedInfo BackendCodec::Decode<CombinedInfo>(const json& value) {
    Reader r(value, "InfoResultPayload");
    CombinedInfo out;
    if (r.Has("AccountInfo")) {
        Reader a(r.Object("AccountInfo"), "AccountInfo");
        int64_t created = 0;
        if (a.Has("Created")) {
            const json& c = a.Any("Created");
            if (!c.is_number_integer()) Reader::Fail("AccountInfo.Created", "must be an integer");
            created = c.get<int64_t>();
        }
        out.Account = AccountInfo{a.Text("PlayerId", 64), a.Text("TitleDisplayName", 512, false), created};
    }
    if (r.Has("PlayerProfile")) {
        Reader p(r.Object("PlayerProfile"), "PlayerProfile");
        out.Profile = PlayerProfile{p.Text("PlayerId", 64), p.Text("DisplayName", 512, false)};
    }
    if (r.Has("UserVirtualCurrency")) out.VirtualCurrency = Balances(r.Object("UserVirtualCurrency"), "UserVirtualCurrency");
    if (r.Has("UserInventory")) out.Inventory = Items(r.Array("UserInventory"), "UserInventory");
    if (r.Has("UserData")) {
        std::map<std::string, std::string> data;
        for (const auto& item : r.Object("UserData").items()) {
            Reader entry(item.value(), "UserData." + item.key());
            data[item.key()] = entry.Text("Value", 1 << 20);
        }
        out.UserData = std::move(data);
    }
    if (r.Has("PlayerStatistics")) out.Statistics = Statistics(r.Array("PlayerStatistics"), "PlayerStatistics");
    return out;
}

json BackendCodec::Encode(const LoginResult& v) {
    return json{{"PlayerId", v.PlayerId}, {"SessionTicket", v.SessionTicket}, {"NewlyCreated", v.NewlyCreated},
                {"InfoResultPayload", Encode(v.InfoResultPayload)}};
}

template <>
LoginResult BackendCodec::Decode<LoginResult>(const json& value) {
    Reader r(value, "");
    LoginResult out{r.Text("PlayerId", 64), r.Text("SessionTicket", 256), r.Bool("NewlyCreated"), {}};
    if (out.PlayerId.empty() || out.SessionTicket.empty()) Reader::Fail("the sign-in answer", "lacks the player id or session");
    if (r.Has("InfoResultPayload")) out.InfoResultPayload = Decode<CombinedInfo>(r.Object("InfoResultPayload"));
    return out;
}

json BackendCodec::Encode(const AccountInfo& v) {
    return json{{"AccountInfo", {{"PlayerId", v.PlayerId}, {"TitleDisplayName", v.DisplayName}, {"Created", v.Created}}}};
}

template <>
AccountInfo BackendCodec::Decode<AccountInfo>(const json& value) {
    Reader r(value, "");
    Reader a(r.Object("AccountInfo"), "AccountInfo");
    const json& c = a.Any("Created");
    return AccountInfo{a.Text("PlayerId", 64), a.Text("TitleDisplayName", 512, false), c.is_number_integer() ? c.get<int64_t>() : 0};
}

json BackendCodec::Encode(const std::string& displayName) { return json{{"DisplayName", displayName}}; }

template <>
std::string BackendCodec::Decode<std::string>(const json& value) {
    return Reader(value, "").Text("DisplayName", 512);
}

json BackendCodec::Encode(const std::map<std::string, std::string>& data) { return json{{"Data", data}}; }

template <>
std::map<std::string, std::string> BackendCodec::Decode<std::map<std::string, std::string>>(const json& value) {
    Reader r(value, "");
    return TextMap(r.Object("Data"), "Data");
}

json BackendCodec::Encode(const CurrencyChange& v) {
    return json{{"VirtualCurrency", v.Currency}, {"Balance", v.Balance}, {"BalanceChange", v.Change}};
}

template <>
CurrencyChange BackendCodec::Decode<CurrencyChange>(const json& value) {
    Reader r(value, "");
    return CurrencyChange{r.Text("VirtualCurrency", 8), r.Int("Balance"), r.Int("BalanceChange")};
}

json BackendCodec::Encode(const std::vector<ItemInstance>& items) { return json{{"Items", WriteItems(items)}}; }

template <>
std::vector<ItemInstance> BackendCodec::Decode<std::vector<ItemInstance>>(const json& value) {
    Reader r(value, "");
    return Items(r.Array("Items"), "Items");
}

json BackendCodec::Encode(const InventoryResult& v) {
    return json{{"Inventory", WriteItems(v.Inventory)}, {"VirtualCurrency", v.VirtualCurrency}};
}

template <>
InventoryResult BackendCodec::Decode<InventoryResult>(const json& value) {
    Reader r(value, "");
    return InventoryResult{Items(r.Array("Inventory"), "Inventory"), Balances(r.Object("VirtualCurrency"), "VirtualCurrency")};
}

json BackendCodec::Encode(const std::vector<FriendInfo>& friends) {
    json list = json::array();
    for (const auto& f : friends) list.push_back(json{{"FriendPlayerId", f.FriendPlayerId}, {"TitleDisplayName", f.DisplayName}});
    return json{{"Friends", list}};
}

template <>
std::vector<FriendInfo> BackendCodec::Decode<std::vector<FriendInfo>>(const json& value) {
    Reader r(value, "");
    const json& list = r.Array("Friends");
    std::vector<FriendInfo> out;
    for (size_t i = 0; i < list.size(); ++i) {
        Reader f(list[i], fmt::format("Friends[{}]", i));
        out.push_back(FriendInfo{f.Text("FriendPlayerId", 64), f.Text("TitleDisplayName", 512, false)});
    }
    return out;
}

json BackendCodec::Encode(const std::vector<StatisticValue>& values) { return json{{"Statistics", WriteStatistics(values)}}; }

template <>
std::vector<StatisticValue> BackendCodec::Decode<std::vector<StatisticValue>>(const json& value) {
    Reader r(value, "");
    return Statistics(r.Array("Statistics"), "Statistics");
}

json BackendCodec::Encode(const std::vector<LeaderboardEntry>& entries) {
    json list = json::array();
    for (const auto& e : entries)
        list.push_back(json{{"PlayerId", e.PlayerId}, {"DisplayName", e.DisplayName}, {"StatValue", e.StatValue}, {"Position", e.Position}});
    return json{{"Leaderboard", list}};
}

template <>
std::vector<LeaderboardEntry> BackendCodec::Decode<std::vector<LeaderboardEntry>>(const json& value) {
    Reader r(value, "");
    const json& list = r.Array("Leaderboard");
    std::vector<LeaderboardEntry> out;
    for (size_t i = 0; i < list.size(); ++i) {
        Reader e(list[i], fmt::format("Leaderboard[{}]", i));
        out.push_back(LeaderboardEntry{e.Text("PlayerId", 64), e.Text("DisplayName", 512, false), e.Int("StatValue"), e.Int("Position")});
    }
    return out;
}

json BackendCodec::Encode(const FunctionResult& v) { return json{{"FunctionName", v.FunctionName}, {"FunctionResult", v.Result}}; }

template <>
FunctionResult BackendCodec::Decode<FunctionResult>(const json& value) {
    Reader r(value, "");
    return FunctionResult{r.Text("FunctionName", 128), r.Any("FunctionResult")};
}

std::string BackendCodec::TextField(const json& body, const char* name, size_t limit, bool required) {
    return Reader(body, "").Text(name, limit, required);
}

int BackendCodec::IntField(const json& body, const char* name) { return Reader(body, "").Int(name); }

std::vector<std::string> BackendCodec::TextListField(const json& body, const char* name) {
    return TextList(Reader(body, "").Array(name, false), name);
}

json BackendCodec::Success(json data) { return json{{"code", 200}, {"status", "OK"}, {"data", std::move(data)}}; }

json BackendCodec::Failure(const BackendError& error) {
    return json{{"code", 400}, {"status", "BadRequest"}, {"error", error.Error}, {"errorMessage", error.Message},
                {"errorDetails", error.Details}};
}

BackendResult<json> BackendCodec::Open(const json& envelope) {
    try {
        Reader r(envelope, "the answer");
        int code = r.Int("code");
        if (code == 200) {
            const json& data = r.Any("data");
            if (!data.is_object()) Reader::Fail("the answer's data", "must be an object");
            return data;
        }
        return BackendError{r.Text("error", 128), r.Text("errorMessage", TEXT_LIMIT, false), r.Text("errorDetails", TEXT_LIMIT, false)};
    } catch (const BackendCodecError& error) {
        return BackendError{BackendErrors::INVALID_RESPONSE, "The backend's answer could not be read", error.what()};
    }
}
