/*
 * Translates the backend's records to and from JSON messages, and its error codes to and from HTTP
 * answers. Encode writes objects with fixed field names; the Decode specializations read them back
 * through Reader, which throws BackendCodecError at the first missing, mistyped or oversized field
 * and names its path. Helpers in the unnamed namespace hold the shapes that several messages
 * share. Open is where a received answer enters: it catches those exceptions and returns either
 * the body or a BackendError, while the decoders and the text helpers let them reach their caller.
 */
#include "platform/backend/BackendCodec.h"

#include <cctype>
#include <charconv>
#include <iterator>
#include <limits>

#include <fmt/format.h>

using json = nlohmann::json;

namespace {

// Counted in bytes, as std::string::size gives them, so a text with non-ASCII characters reaches
// the limit with fewer characters.
constexpr size_t TEXT_LIMIT = 4096;
// Bounds the entries of a single list or map, not the total over a message.
constexpr size_t LIST_LIMIT = 10000;

// A checked view of one JSON object, for reading fields by name.
class Reader {
public:
    // Keeps a reference, so the JSON must outlive the Reader and the references it hands out. An
    // empty path stands for the top of a message. The object check here is what lets the other
    // methods look up names directly; it uses path_ because the parameter has already been moved
    // from.
    Reader(const json& value, std::string path) : value_(value), path_(std::move(path)) {
        if (!value_.is_object()) Fail(path_.empty() ? "the message" : path_, "must be an object");
    }

    // An explicit null counts as absent, so a null price gets the same fallback as a missing one.
    bool Has(const char* name) const { return value_.contains(name) && !value_.at(name).is_null(); }

    // Turning off required excuses absence only: a field that is present with the wrong type or
    // too many bytes still throws. An empty text passes even when required, so callers that need
    // content check for it themselves.
    std::string Text(const char* name, size_t limit = TEXT_LIMIT, bool required = true) const {
        if (!Has(name)) {
            if (required) Fail(Name(name), "is missing");
            return {};
        }
        const json& v = value_.at(name);
        if (!v.is_string()) Fail(Name(name), "must be a text");
        // Taken by reference so that an oversized text is refused before it is copied.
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
        // Static because a reference to it is returned; a local list would be gone by the time the
        // caller reads it.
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

    // Has no optional form, so callers with an optional object ask Has first, as Decode<Profile>
    // does.
    const json& Object(const char* name) const {
        if (!Has(name)) Fail(Name(name), "is missing");
        const json& v = value_.at(name);
        if (!v.is_object()) Fail(Name(name), "must be an object");
        return v;
    }

    const json& Any(const char* name) const {
        // Static for the same reason as the empty list in Array; it is the JSON null that a
        // missing field reads as.
        static const json NONE;
        return Has(name) ? value_.at(name) : NONE;
    }

    // The path profile and the name account give profile.account, while at the top of a message
    // the name stands alone.
    std::string Name(const char* name) const { return path_.empty() ? name : path_ + "." + name; }

    // Tells two failures apart: 3000000000 is an integer and is reported as out of range, while
    // 1.5, and also 3.0, is stored as a float and must be an integer.
    static int IntValue(const json& v, const std::string& where) {
        auto n = BackendCodec::IntOf(v);
        if (!n) Fail(where, v.is_number_integer() ? "is out of range" : "must be an integer");
        return *n;
    }

    // Never returns, which the checks rely on: the code after a failed test can use the value
    // without another branch.
    [[noreturn]] static void Fail(const std::string& where, const std::string& problem) {
        throw BackendCodecError(where + " " + problem);
    }

private:
    const json& value_;
    std::string path_;
};

// The entry count is checked before anything is copied. The value limit is the caller's choice;
// both uses here pass 1 << 20, which is 1048576 bytes, while keys stay under the general text
// limit.
std::map<std::string, std::string> TextMap(const json& value, const std::string& where, size_t valueLimit) {
    if (!value.is_object()) Reader::Fail(where, "must be an object");
    if (value.size() > LIST_LIMIT) Reader::Fail(where, "has too many entries");
    std::map<std::string, std::string> out;
    for (const auto& item : value.items()) {
        if (!item.value().is_string()) Reader::Fail(where + "." + item.key(), "must be a text");
        if (item.key().size() > TEXT_LIMIT) Reader::Fail(where, "has a key that is too long");
        if (item.value().get_ref<const std::string&>().size() > valueLimit) Reader::Fail(where + "." + item.key(), "is too long");
        out[item.key()] = item.value().get<std::string>();
    }
    return out;
}

// Catalogue, price and currency may be missing and then read as empty, 0 and empty. Values in
// braces are evaluated from left to right, so the first bad field in this order is the one
// reported.
InventoryItem ReadItem(const json& value, const std::string& where) {
    Reader r(value, where);
    return InventoryItem{r.Text("itemId", 128),          r.Text("itemClass", 128),   r.Text("inventoryId", 128),
                         r.Text("catalogue", 128, false), r.Int("price", false), r.Text("currency", 8, false)};
}

json WriteItem(const InventoryItem& item) {
    return json{{"itemId", item.ItemId},       {"itemClass", item.ItemClass}, {"inventoryId", item.InventoryId},
                {"catalogue", item.Catalogue}, {"price", item.Price},         {"currency", item.Currency}};
}

std::map<std::string, int> Balances(const json& value, const std::string& where) {
    if (!value.is_object()) Reader::Fail(where, "must be an object");
    if (value.size() > LIST_LIMIT) Reader::Fail(where, "has too many entries");
    std::map<std::string, int> out;
    // One value that is not an int refuses the whole map, with the key in the error's path.
    for (const auto& item : value.items()) out[item.key()] = Reader::IntValue(item.value(), where + "." + item.key());
    return out;
}

// Expects a list already checked by Reader::Array. The index goes into the path, so a fault in the
// third entry is reported under items[2].
std::vector<InventoryItem> Items(const json& list, const std::string& where) {
    std::vector<InventoryItem> items;
    for (size_t i = 0; i < list.size(); ++i) items.push_back(ReadItem(list[i], fmt::format("{}[{}]", where, i)));
    return items;
}

json WriteItems(const std::vector<InventoryItem>& items) {
    json list = json::array();
    for (const auto& item : items) list.push_back(WriteItem(item));
    return list;
}

// Both fields are required. Entries keep their order, and a name that occurs twice stays as two
// entries.
std::vector<Statistic> Statistics(const json& list, const std::string& where) {
    std::vector<Statistic> out;
    for (size_t i = 0; i < list.size(); ++i) {
        Reader r(list[i], fmt::format("{}[{}]", where, i));
        out.push_back(Statistic{r.Text("name", 128), r.Int("value")});
    }
    return out;
}

json WriteStatistics(const std::vector<Statistic>& values) {
    json list = json::array();
    for (const auto& v : values) list.push_back(json{{"name", v.Name}, {"value", v.Value}});
    return list;
}

json WriteAccount(const AccountInfo& v) { return json{{"playerId", v.PlayerId}, {"displayName", v.DisplayName}, {"created", v.Created}}; }

// The creation time is read by hand because Reader::Int stops at the range of int. A missing one
// reads as 0.
AccountInfo ReadAccount(const json& value, const std::string& where) {
    Reader a(value, where);
    int64_t created = 0;
    if (a.Has("created")) {
        const json& c = a.Any("created");
        if (!c.is_number_integer()) Reader::Fail(a.Name("created"), "must be an integer");
        // An unsigned value above 9223372036854775807 would turn negative in the conversion to
        // int64_t below, so it is refused first.
        if (c.is_number_unsigned() && c.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
            Reader::Fail(a.Name("created"), "is out of range");
        created = c.get<int64_t>();
    }
    return AccountInfo{a.Text("playerId", 64), a.Text("displayName", 512, false), created};
}

// Ties a part's name in messages to its flag through a pointer to member, so that writing and
// reading parts can loop over one table.
struct PartName {
    const char* Name;
    bool ProfileParts::*Flag;
};
// The order here is the order in which WriteParts and PartNames list the parts. A new entry is
// picked up by them and by PartsOf, and raises the count that Parts accepts; Profile's Encode and
// Decode name their parts separately and need their own line.
constexpr PartName PART_NAMES[] = {{"account", &ProfileParts::Account},
                                   {"balances", &ProfileParts::Balances},
                                   {"inventory", &ProfileParts::Inventory},
                                   {"playerData", &ProfileParts::PlayerData},
                                   {"statistics", &ProfileParts::Statistics}};

json WriteParts(const ProfileParts& parts) {
    json list = json::array();
    for (const auto& part : PART_NAMES)
        if (parts.*part.Flag) list.push_back(part.Name);
    return list;
}

// Flags are only switched on, so naming a part twice has the same effect as naming it once.
ProfileParts PartsOf(const std::vector<std::string>& names, const std::string& where) {
    ProfileParts parts;
    for (const auto& name : names) {
        bool known = false;
        for (const auto& part : PART_NAMES)
            if (name == part.Name) {
                parts.*part.Flag = true;
                known = true;
            }
        // One unknown name refuses the whole list, and at most its first 32 bytes are quoted to
        // keep the error short.
        if (!known) Reader::Fail(where, "names an unknown part \"" + name.substr(0, 32) + "\"");
    }
    return parts;
}

ProfileParts ReadParts(const Reader& r) {
    // A missing list is treated as naming no parts, not as an error.
    const json& list = r.Array("include", false);
    std::vector<std::string> names;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_string()) Reader::Fail(fmt::format("include[{}]", i), "must be a text");
        names.push_back(list[i].get<std::string>());
    }
    return PartsOf(names, "include");
}

struct ErrorKind {
    BackendErrorCode Code;
    int Status;
};
// Serves both directions: Status looks up by code, ErrorCodeNamed by name. Several codes share a
// status, so the receiver goes by the name. A code without an entry here would be sent with status
// 500 and arrive as UnreadableAnswer, because its name would not be found.
constexpr ErrorKind ERROR_KINDS[] = {
    {BackendErrorCode::NotSignedIn, 401},       {BackendErrorCode::SignInRefused, 401},
    {BackendErrorCode::MalformedRequest, 400},  {BackendErrorCode::NameNotAllowed, 400},
    {BackendErrorCode::AmountNotAllowed, 400},  {BackendErrorCode::KeyReserved, 403},
    {BackendErrorCode::NoSuchAccount, 404},     {BackendErrorCode::NoSuchCurrency, 404},
    {BackendErrorCode::NoSuchItem, 404},        {BackendErrorCode::NoSuchLeaderboard, 404},
    {BackendErrorCode::NoSuchFunction, 404},    {BackendErrorCode::NotFriends, 404},
    {BackendErrorCode::NoSuchRoute, 404},       {BackendErrorCode::MethodNotAllowed, 405},
    {BackendErrorCode::NameTaken, 409},         {BackendErrorCode::NotEnoughCurrency, 409},
    {BackendErrorCode::PriceMismatch, 409},     {BackendErrorCode::AlreadyOwned, 409},
    {BackendErrorCode::AlreadyFriends, 409},    {BackendErrorCode::LimitReached, 409},
    {BackendErrorCode::FunctionRefused, 409},   {BackendErrorCode::TooLarge, 413},
    {BackendErrorCode::NotJson, 415},
    {BackendErrorCode::TooSlow, 408},           {BackendErrorCode::HeadersTooLarge, 431},
    {BackendErrorCode::Busy, 503},              {BackendErrorCode::Unreachable, 502},
    {BackendErrorCode::UnreadableAnswer, 502},
};

BackendError Unreadable(const std::string& details) {
    return BackendError{BackendErrorCode::UnreadableAnswer, "The backend's answer could not be read", details};
}

}  // namespace

json BackendCodec::Encode(const DeviceSignIn& v) {
    return json{{"titleId", v.TitleId},
                {"deviceId", v.DeviceId},
                {"deviceModel", v.DeviceModel},
                {"createAccount", v.CreateAccount},
                {"include", WriteParts(v.Include)}};
}

// A request that leaves out createAccount reads as true, unlike other flags, whose fallback is
// false.
template <>
DeviceSignIn BackendCodec::Decode<DeviceSignIn>(const json& value) {
    Reader r(value, "");
    return DeviceSignIn{r.Text("titleId", 128), r.Text("deviceId", 256), r.Text("deviceModel", 256, false),
                        r.Bool("createAccount", true), ReadParts(r)};
}

json BackendCodec::Encode(const GameServicesSignIn& v) {
    return json{{"titleId", v.TitleId},
                {"serverAuthCode", v.ServerAuthCode},
                {"createAccount", v.CreateAccount},
                {"include", WriteParts(v.Include)}};
}

template <>
GameServicesSignIn BackendCodec::Decode<GameServicesSignIn>(const json& value) {
    Reader r(value, "");
    return GameServicesSignIn{r.Text("titleId", 128), r.Text("serverAuthCode", 1024), r.Bool("createAccount", true), ReadParts(r)};
}

json BackendCodec::Encode(const PurchaseRequest& v) {
    return json{{"itemId", v.ItemId}, {"catalogue", v.Catalogue}, {"price", v.Price}, {"currency", v.Currency}};
}

// The price is required here, although an InventoryItem may come without one.
template <>
PurchaseRequest BackendCodec::Decode<PurchaseRequest>(const json& value) {
    Reader r(value, "");
    return PurchaseRequest{r.Text("itemId", 128), r.Text("catalogue", 128, false), r.Int("price"), r.Text("currency", 8)};
}

// The list is wrapped in an object because Reader refuses a bare array at the top of a message;
// the other list messages are wrapped the same way.
json BackendCodec::Encode(const std::vector<Statistic>& values) { return json{{"statistics", WriteStatistics(values)}}; }

template <>
std::vector<Statistic> BackendCodec::Decode<std::vector<Statistic>>(const json& value) {
    Reader r(value, "");
    return Statistics(r.Array("statistics"), "statistics");
}

// Constructing the Reader is the whole check: an object passes whatever its fields are, and
// anything else throws.
template <>
BackendEmpty BackendCodec::Decode<BackendEmpty>(const json& value) {
    Reader r(value, "");
    return BackendEmpty{};
}

// Writes only the parts that are set, so a part left out stays distinct from an empty one: no
// inventory field is not the same as an empty inventory list.
json BackendCodec::Encode(const Profile& v) {
    json out = json::object();
    if (v.Account) out["account"] = WriteAccount(*v.Account);
    if (v.Balances) out["balances"] = *v.Balances;
    if (v.Inventory) out["inventory"] = WriteItems(*v.Inventory);
    if (v.PlayerData) out["playerData"] = *v.PlayerData;
    if (v.Statistics) out["statistics"] = WriteStatistics(*v.Statistics);
    return out;
}

// Keeps the difference that Encode makes: a missing or null part leaves its optional unset, while
// an empty list or object sets it to an empty container. The path starts with profile even when
// the profile is the whole message.
template <>
Profile BackendCodec::Decode<Profile>(const json& value) {
    Reader r(value, "profile");
    Profile out;
    if (r.Has("account")) out.Account = ReadAccount(r.Object("account"), "profile.account");
    if (r.Has("balances")) out.Balances = Balances(r.Object("balances"), "profile.balances");
    if (r.Has("inventory")) out.Inventory = Items(r.Array("inventory"), "profile.inventory");
    if (r.Has("playerData")) out.PlayerData = TextMap(r.Object("playerData"), "profile.playerData", 1 << 20);
    if (r.Has("statistics")) out.Statistics = Statistics(r.Array("statistics"), "profile.statistics");
    return out;
}

json BackendCodec::Encode(const SignInResult& v) {
    return json{{"playerId", v.PlayerId}, {"session", v.Session}, {"newAccount", v.NewAccount}, {"profile", Encode(v.Profile)}};
}

template <>
SignInResult BackendCodec::Decode<SignInResult>(const json& value) {
    Reader r(value, "");
    SignInResult out{r.Text("playerId", 64), r.Text("session", 256), r.Bool("newAccount"), {}};
    // Text lets an empty string through, but BackendClient takes an empty session to mean signed
    // out, so a sign-in answer without content in both fields is refused here.
    if (out.PlayerId.empty() || out.Session.empty()) Reader::Fail("the sign-in answer", "lacks the player id or session");
    if (r.Has("profile")) out.Profile = Decode<Profile>(r.Object("profile"));
    return out;
}

json BackendCodec::Encode(const AccountInfo& v) { return WriteAccount(v); }

template <>
AccountInfo BackendCodec::Decode<AccountInfo>(const json& value) {
    return ReadAccount(value, "");
}

json BackendCodec::Encode(const std::string& displayName) { return json{{"displayName", displayName}}; }

template <>
std::string BackendCodec::Decode<std::string>(const json& value) {
    // The temporary Reader lives to the end of the statement and Text returns a copy, so the
    // result does not depend on it.
    return Reader(value, "").Text("displayName", 512);
}

json BackendCodec::Encode(const std::map<std::string, std::string>& values) { return json{{"values", values}}; }

template <>
std::map<std::string, std::string> BackendCodec::Decode<std::map<std::string, std::string>>(const json& value) {
    Reader r(value, "");
    return TextMap(r.Object("values"), "values", 1 << 20);
}

json BackendCodec::Encode(const CurrencyChange& v) { return json{{"currency", v.Currency}, {"balance", v.Balance}, {"change", v.Change}}; }

template <>
CurrencyChange BackendCodec::Decode<CurrencyChange>(const json& value) {
    Reader r(value, "");
    return CurrencyChange{r.Text("currency", 8), r.Int("balance"), r.Int("change")};
}

json BackendCodec::Encode(const std::vector<InventoryItem>& items) { return json{{"items", WriteItems(items)}}; }

template <>
std::vector<InventoryItem> BackendCodec::Decode<std::vector<InventoryItem>>(const json& value) {
    Reader r(value, "");
    return Items(r.Array("items"), "items");
}

json BackendCodec::Encode(const InventoryContents& v) { return json{{"items", WriteItems(v.Items)}, {"balances", v.Balances}}; }

template <>
InventoryContents BackendCodec::Decode<InventoryContents>(const json& value) {
    Reader r(value, "");
    return InventoryContents{Items(r.Array("items"), "items"), Balances(r.Object("balances"), "balances")};
}

json BackendCodec::Encode(const std::vector<Friend>& friends) {
    json list = json::array();
    for (const auto& f : friends) list.push_back(json{{"playerId", f.PlayerId}, {"displayName", f.DisplayName}});
    return json{{"friends", list}};
}

// A friend without a display name is accepted with an empty one; a missing player id fails under a
// path such as friends[0].playerId.
template <>
std::vector<Friend> BackendCodec::Decode<std::vector<Friend>>(const json& value) {
    Reader r(value, "");
    const json& list = r.Array("friends");
    std::vector<Friend> out;
    for (size_t i = 0; i < list.size(); ++i) {
        Reader f(list[i], fmt::format("friends[{}]", i));
        out.push_back(Friend{f.Text("playerId", 64), f.Text("displayName", 512, false)});
    }
    return out;
}

json BackendCodec::Encode(const std::vector<LeaderboardEntry>& entries) {
    json list = json::array();
    for (const auto& e : entries)
        list.push_back(json{{"playerId", e.PlayerId}, {"displayName", e.DisplayName}, {"score", e.Score}, {"position", e.Position}});
    return json{{"entries", list}};
}

// Entries stay in the order of the list, and position is taken as sent, not worked out from the
// index.
template <>
std::vector<LeaderboardEntry> BackendCodec::Decode<std::vector<LeaderboardEntry>>(const json& value) {
    Reader r(value, "");
    const json& list = r.Array("entries");
    std::vector<LeaderboardEntry> out;
    for (size_t i = 0; i < list.size(); ++i) {
        Reader e(list[i], fmt::format("entries[{}]", i));
        out.push_back(LeaderboardEntry{e.Text("playerId", 64), e.Text("displayName", 512, false), e.Int("score"), e.Int("position")});
    }
    return out;
}

// The Reader is built just for its check that the result is an object; the fields are passed on
// unread, for the caller to interpret.
template <>
json BackendCodec::Decode<json>(const json& value) {
    Reader r(value, "the function's result");
    return value;
}

// Account and statistics together give account,statistics. With no part set the text is empty,
// which Parts reads back as no parts.
std::string BackendCodec::PartNames(const ProfileParts& parts) {
    std::string out;
    for (const auto& part : PART_NAMES) {
        if (!(parts.*part.Flag)) continue;
        if (!out.empty()) out += ',';
        out += part.Name;
    }
    return out;
}

ProfileParts BackendCodec::Parts(const std::string& names) {
    std::vector<std::string> list;
    size_t start = 0;
    // Without the test for empty names, an empty text would yield one empty name and be refused. A
    // trailing comma does just that: in "account," the next start is 8, equal to the size, so
    // another round adds an empty name that PartsOf rejects.
    while (start <= names.size() && !names.empty()) {
        size_t comma = names.find(',', start);
        list.push_back(names.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Counts names before looking at them, repeats included: with five parts in the table, account
    // given six times is refused.
    if (list.size() > std::size(PART_NAMES)) Reader::Fail("include", "names too many parts");
    return PartsOf(list, "include");
}

std::string BackendCodec::TextField(const json& body, const char* name, size_t limit) { return Reader(body, "").Text(name, limit); }

// Reports failure by returning nothing instead of throwing, so callers choose their own message.
// 42 comes back as 42, while 2147483648 and 5.0 give nothing.
std::optional<int> BackendCodec::IntOf(const json& value) {
    // A JSON integer past int64 arrives unsigned (or, past 64 bits, as a float): read as int64 it would wrap.
    if (value.is_number_unsigned())
        return value.get<uint64_t>() > uint64_t(std::numeric_limits<int>::max()) ? std::nullopt
                                                                                  : std::optional<int>(value.get<int>());
    // What passes this test is stored as signed. Parsed text gets here with negative numbers, but
    // JSON built from a C++ int is signed even when positive, so both bounds are checked.
    if (!value.is_number_integer()) return std::nullopt;
    auto n = value.get<int64_t>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(n);
}

int BackendCodec::IntField(const json& body, const char* name) { return Reader(body, "").Int(name); }

int BackendCodec::IntText(const std::string& text, const char* name) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse has to use up the whole text: 12x stops at the x and is refused. from_chars takes
    // a leading minus but no plus sign or space, and reports a number beyond int through ec.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) Reader::Fail(name, "must be a decimal integer");
    return value;
}

// Works byte by byte, so a character of several UTF-8 bytes becomes several groups; "a b/c"
// becomes a%20b%2Fc.
std::string BackendCodec::Escape(const std::string& text) {
    static const char* HEX = "0123456789ABCDEF";
    std::string out;
    // Unsigned, since std::isalnum must not be given a negative value and the shift below would
    // otherwise give a negative index for bytes from 128 up.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

// Reverses Escape and accepts lower-case digits as well. A plus sign stays a plus sign and is not
// read as a space.
std::optional<std::string> BackendCodec::Unescape(const std::string& text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two digits must follow the percent sign: for "%4" the sum is 2, equal to the size, so
        // the text is refused before reading past its end.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = digit(text[i + 1]);
        int low = digit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own step moves past the percent sign, so %41 is
        // consumed as one A.
        i += 2;
    }
    return out;
}

int BackendCodec::Status(BackendErrorCode code) {
    for (const auto& kind : ERROR_KINDS)
        if (kind.Code == code) return kind.Status;
    return 500;
}

std::optional<BackendErrorCode> BackendCodec::ErrorCodeNamed(const std::string& name) {
    for (const auto& kind : ERROR_KINDS)
        if (name == BackendErrorName(kind.Code)) return kind.Code;
    return std::nullopt;
}

BackendAnswer BackendCodec::Success(json data) { return BackendAnswer{200, std::move(data)}; }

BackendAnswer BackendCodec::Failure(const BackendError& error) {
    return BackendAnswer{Status(error.Code),
                         json{{"error", BackendErrorName(error.Code)}, {"message", error.Message}, {"details", error.Details}}};
}

// Reduces an answer to an object body or a BackendError. The try block covers the checks of both
// branches, so a malformed body becomes UnreadableAnswer with the HTTP status in its details.
BackendResult<json> BackendCodec::Open(const BackendAnswer& answer) {
    try {
        // A 204 answer carries no body, so an empty object stands in for it, which
        // Decode<BackendEmpty> accepts.
        if (answer.Status == 204) return json::object();
        if (answer.Status >= 200 && answer.Status < 300) {
            if (!answer.Body.is_object()) Reader::Fail("the answer", "must be an object");
            return answer.Body;
        }
        // Outside the 2xx range the body must be an error object in the form Failure writes. The
        // code is found from its error name; the status serves only the details text.
        Reader r(answer.Body, "the error");
        std::string name = r.Text("error", 64);
        auto code = ErrorCodeNamed(name);
        std::string message = r.Text("message", TEXT_LIMIT, false);
        std::string details = r.Text("details", TEXT_LIMIT, false);
        // An error name this table does not know is still kept in the details, next to the status
        // and the message.
        if (!code) return Unreadable(fmt::format("HTTP {} {}: {}", answer.Status, name, message));
        return BackendError{*code, std::move(message), std::move(details)};
    } catch (const BackendCodecError& error) {
        return Unreadable(fmt::format("HTTP {}: {}", answer.Status, error.what()));
    }
}
