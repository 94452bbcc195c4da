#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// One call to the backend as its HTTP interface states it: the method, the
// path with its segments percent-encoded ("/v1/leaderboards/DayLeaderBoard"),
// the query parameters as plain texts, the session, and a JSON object body
// (null when the call has none).
struct BackendRequest {
    std::string Method;
    std::string Path;
    std::vector<std::pair<std::string, std::string>> Query;
    std::string Session;
    nlohmann::json Body;
    // The peer's address over HTTP; empty in the game's own process.
    std::string ClientAddress;
};

// The HTTP status and the JSON body (null for 204 No Content).
struct BackendAnswer {
    int Status = 200;
    nlohmann::json Body;
};

// Carries one request to the service and its answer back. `done` may run on
// another thread; the client moves the answer into its own frame.
class BackendTransport {
public:
    using Done = std::function<void(BackendAnswer answer)>;
    virtual ~BackendTransport() = default;
    virtual void Send(BackendRequest request, Done done) = 0;
};
