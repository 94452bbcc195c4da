/*
 * Turns one decoded request into one answer. The request's path is split and compared with a fixed
 * route table, and the matching entry's function decodes its input, calls the service and encodes
 * the result. Handle makes its own checks in a fixed order: path, method, session, then the shape
 * of the body. Errors thrown while a route runs become answers as well: a codec error is reported
 * as a malformed request, any other standard exception as a busy service. No state is kept between
 * calls apart from constants.
 */
#include "platform/backend/BackendDispatcher.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/backend/BackendCodec.h"
#include "platform/backend/BackendService.h"
#include "platform/engine/Log.h"

using json = nlohmann::json;
using C = BackendCodec;

namespace {

// Counted in bytes of the decoded segment, not of the percent-encoded text.
constexpr size_t MAX_SEGMENT = 256;

// One matched request: the service, the request, its body (an object) and the texts of the route's {…} segments.
struct Call {
    BackendService& Service;
    const BackendRequest& Request;
    const json& Body;
    std::vector<std::string> Segments;

    const std::string& Session() const { return Request.Session; }

    // Keeps the order of the query and any repeats: "key=a&key=b" gives {a, b}, and a name that is
    // absent gives an empty vector.
    std::vector<std::string> All(const char* name) const {
        std::vector<std::string> values;
        for (const auto& [key, value] : Request.Query)
            if (key == name) values.push_back(value);
        return values;
    }
    // A repeated name is an error rather than a silent choice of the first or last value. The
    // exception ends in Handle as a malformed request.
    std::optional<std::string> One(const char* name) const {
        auto values = All(name);
        if (values.size() > 1) throw BackendCodecError(fmt::format("{} is given more than once", name));
        if (values.empty()) return std::nullopt;
        return values.front();
    }
    // Only absence counts as missing: "displayName=" passes and yields an empty string.
    std::string Required(const char* name) const {
        auto value = One(name);
        if (!value) throw BackendCodecError(fmt::format("{} is missing", name));
        return *value;
    }
    // The fallback stands in for an absent name only. A value that is present, even an empty one,
    // goes to IntText.
    int Int(const char* name, int fallback) const {
        auto value = One(name);
        return value ? C::IntText(*value, name) : fallback;
    }
};

template <class T>
BackendAnswer Answer(const BackendResult<T>& result) {
    if (!result.Ok()) return C::Failure(result.Error());
    return C::Success(C::Encode(result.Value()));
}

// A plain function wins over the template on an exact match, so results without a value come here
// and never need an Encode for BackendEmpty.
BackendAnswer Answer(const BackendResult<BackendEmpty>& result) {
    return result.Ok() ? C::Success(BackendEmpty{}) : C::Failure(result.Error());
}

struct Route {
    const char* Method;
    const char* Pattern;
    // Refused with 401 before anything else when the request has no session.
    bool NeedsSession;
    // A plain function pointer, so the lambdas in the table cannot capture anything; all they need
    // has to come through the Call.
    BackendAnswer (*Run)(const Call& call);
};

// Searched from top to bottom, and the first entry that fits both path and method wins. A route
// may read c.Segments[0] only if its pattern has a {…} segment, since Match captures one text for
// each of them.
const Route ROUTES[] = {
    {"POST", "/v1/sign-in/device", false,
     [](const Call& c) { return Answer(c.Service.SignInWithDevice(C::Decode<DeviceSignIn>(c.Body), c.Request.ClientAddress)); }},
    {"POST", "/v1/sign-in/game-services", false,
     [](const Call& c) { return Answer(c.Service.SignInWithGameServices(C::Decode<GameServicesSignIn>(c.Body), c.Request.ClientAddress)); }},
    {"POST", "/v1/sign-out", true, [](const Call& c) { return Answer(c.Service.SignOut(c.Session())); }},
    {"GET", "/v1/profile", true,
     [](const Call& c) { return Answer(c.Service.GetProfile(c.Session(), C::Parts(c.One("include").value_or("")))); }},
    {"PUT", "/v1/profile/display-name", true,
     [](const Call& c) { return Answer(c.Service.SetDisplayName(c.Session(), C::TextField(c.Body, "displayName", 512))); }},
    {"GET", "/v1/accounts", true, [](const Call& c) { return Answer(c.Service.FindAccount(c.Session(), c.Required("displayName"))); }},
    {"GET", "/v1/title-data", true, [](const Call& c) { return Answer(c.Service.GetTitleData(c.Session(), c.All("key"))); }},
    {"GET", "/v1/player-data", true, [](const Call& c) { return Answer(c.Service.GetPlayerData(c.Session(), c.All("key"))); }},
    {"PATCH", "/v1/player-data", true,
     [](const Call& c) { return Answer(c.Service.UpdatePlayerData(c.Session(), C::Decode<std::map<std::string, std::string>>(c.Body))); }},
    {"POST", "/v1/balances/{currency}/subtract", true,
     [](const Call& c) { return Answer(c.Service.SubtractCurrency(c.Session(), c.Segments[0], C::IntField(c.Body, "amount"))); }},
    {"POST", "/v1/store/purchases", true,
     [](const Call& c) { return Answer(c.Service.BuyItem(c.Session(), C::Decode<PurchaseRequest>(c.Body))); }},
    {"GET", "/v1/inventory", true, [](const Call& c) { return Answer(c.Service.GetInventory(c.Session())); }},
    {"GET", "/v1/friends", true, [](const Call& c) { return Answer(c.Service.GetFriends(c.Session())); }},
    {"POST", "/v1/friends", true,
     [](const Call& c) { return Answer(c.Service.AddFriend(c.Session(), C::TextField(c.Body, "displayName", 512))); }},
    {"DELETE", "/v1/friends/{playerId}", true, [](const Call& c) { return Answer(c.Service.RemoveFriend(c.Session(), c.Segments[0])); }},
    {"GET", "/v1/statistics", true, [](const Call& c) { return Answer(c.Service.GetStatistics(c.Session())); }},
    {"POST", "/v1/statistics", true,
     [](const Call& c) { return Answer(c.Service.UpdateStatistics(c.Session(), C::Decode<std::vector<Statistic>>(c.Body))); }},
    {"GET", "/v1/leaderboards/{name}", true,
     [](const Call& c) {
         // Without a query this asks for start 0 and count 10; "?start=20" changes the first and
         // leaves the count at 10.
         return Answer(c.Service.GetLeaderboard(c.Session(), c.Segments[0], c.Int("start", 0), c.Int("count", 10)));
     }},
    {"POST", "/v1/functions/{name}", true, [](const Call& c) { return Answer(c.Service.CallFunction(c.Session(), c.Segments[0], c.Body)); }},
};

// Expects a leading "/", which it skips by starting at 1. "/v1/friends" gives {v1, friends}, while
// "/v1/friends/" gives {v1, friends, ""}: a trailing slash adds an empty part.
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 1;
    while (true) {
        size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

// The decoded texts of the pattern's {…} segments when the path fits it.
std::optional<std::vector<std::string>> Match(const std::vector<std::string>& pattern, const std::vector<std::string>& path) {
    // The number of parts must agree, so a {…} segment stands for exactly one part of the path.
    if (pattern.size() != path.size()) return std::nullopt;
    std::vector<std::string> captured;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Calling front() needs a non-empty part, so patterns in the table must not contain "//"
        // or end in "/".
        if (pattern[i].front() == '{') {
            // Decoding happens after the split, so "a%2Fb" is captured as the single text "a/b".
            // An empty text is no match, which makes "/v1/friends/" an unknown route instead of a
            // friend without an id.
            auto text = C::Unescape(path[i]);
            if (!text || text->empty() || text->size() > MAX_SEGMENT) return std::nullopt;
            captured.push_back(std::move(*text));
        } else if (pattern[i] != path[i]) {
            // Fixed parts are compared as sent, with case and percent-encoding left alone.
            return std::nullopt;
        }
    }
    return captured;
}

BackendAnswer Refuse(BackendErrorCode code, std::string message, std::string details = "") {
    return C::Failure(BackendError{code, std::move(message), std::move(details)});
}

}  // namespace

BackendAnswer BackendDispatcher::Handle(BackendService& service, const BackendRequest& request) {
    if (request.Path.empty() || request.Path.front() != '/') return Refuse(BackendErrorCode::NoSuchRoute, "No such route");
    const std::vector<std::string> path = Split(request.Path);
    const Route* found = nullptr;
    // Remembers that the path was known under a different method, which separates MethodNotAllowed
    // from NoSuchRoute once the table is exhausted.
    bool otherMethod = false;
    std::vector<std::string> segments;
    for (const auto& route : ROUTES) {
        auto captured = Match(Split(route.Pattern), path);
        if (!captured) continue;
        if (request.Method != route.Method) {
            // The search goes on, because the same path may be listed again with the right method,
            // as "/v1/friends" is for GET and POST.
            otherMethod = true;
            continue;
        }
        found = &route;
        segments = std::move(*captured);
        break;
    }
    if (!found) {
        // The echoed method and path are cut, so a long request cannot blow up its own error
        // answer.
        if (otherMethod) return Refuse(BackendErrorCode::MethodNotAllowed, "This route does not take this method", request.Method.substr(0, 16));
        return Refuse(BackendErrorCode::NoSuchRoute, "No such route", request.Path.substr(0, 128));
    }
    if (found->NeedsSession && request.Session.empty()) return Refuse(BackendErrorCode::NotSignedIn, "Not signed in");
    // Stands in for an absent body, so the route functions can count on an object. It is static
    // because Call keeps a reference to it; both arms of the conditional below are const lvalues,
    // so neither body is copied.
    static const json EMPTY = json::object();
    if (!request.Body.is_null() && !request.Body.is_object())
        return Refuse(BackendErrorCode::MalformedRequest, "The request is malformed", "the body must be an object");
    try {
        return found->Run(Call{service, request, request.Body.is_null() ? EMPTY : request.Body, std::move(segments)});
    } catch (const BackendCodecError& error) {
        // The codec's message goes back to the client, as it concerns the client's own input. The
        // handler below logs the text instead and sends only a general message.
        return Refuse(BackendErrorCode::MalformedRequest, "The request is malformed", error.what());
    } catch (const std::exception& error) {
        Log::Error("BackendDispatcher::Handle - {} {} failed: {}", found->Method, found->Pattern, error.what());
        return Refuse(BackendErrorCode::Busy, "The service cannot answer now", "");
    }
}
