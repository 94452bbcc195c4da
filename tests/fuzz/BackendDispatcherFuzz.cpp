#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzTarget.h"
#include "platform/backend/BackendDispatcher.h"
#include "platform/backend/BackendService.h"
#include "platform/engine/Log.h"

// Requests to the backend's HTTP interface as text, one a line:
// "METHOD PATH[?QUERY] [BODY]", where the body is JSON (any other text is sent
// as a JSON string). A line starting with '-' goes without a session; the
// others carry the session of a device signed in at the start. Every request
// must be answered, never fail inside the service ("... failed:" in the log).
namespace {
std::vector<std::pair<std::string, std::string>> Query(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> query;
    while (!text.empty()) {
        size_t end = text.find('&');
        std::string_view pair = text.substr(0, end);
        size_t eq = pair.find('=');
        query.emplace_back(std::string(pair.substr(0, eq)), eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1)));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return query;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietLogs();
    BackendService::Options options;
    options.DatabaseFile = ":memory:";
    options.GameServicesSecret = "fuzz-secret";
    options.Clock = [] { return int64_t{1'800'000'000}; };
    options.BusyTimeoutMs = 100;
    BackendService service(options);
    BackendRequest signIn;
    signIn.Method = "POST";
    signIn.Path = "/v1/sign-in/device";
    signIn.Body = {{"titleId", "zonefall"}, {"deviceId", "fuzz-device"}};
    BackendAnswer signedIn = BackendDispatcher::Handle(service, signIn);
    if (signedIn.Status != 200) std::abort();
    std::string session = signedIn.Body.value("session", std::string());

    LogCapture log;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        bool anonymous = !line.empty() && line[0] == '-';
        if (anonymous) line.remove_prefix(1);
        size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        BackendRequest request;
        request.Method = std::string(line.substr(0, space));
        std::string_view rest = line.substr(space + 1);
        size_t bodyAt = rest.find(' ');
        std::string_view target = rest.substr(0, bodyAt);
        size_t queryAt = target.find('?');
        request.Path = std::string(target.substr(0, queryAt));
        if (queryAt != std::string_view::npos) request.Query = Query(target.substr(queryAt + 1));
        if (bodyAt != std::string_view::npos) {
            std::string body(rest.substr(bodyAt + 1));
            request.Body = nlohmann::json::parse(body, nullptr, false);
            if (request.Body.is_discarded()) request.Body = body;
        }
        request.Session = anonymous ? std::string() : session;
        BackendAnswer answer = BackendDispatcher::Handle(service, request);
        if (answer.Status < 200 || answer.Status > 599) std::abort();
    }
    if (log.Contains(" failed: ")) std::abort();
    return 0;
}
