/*
 * Fetches the profile behind the session from the captured backend and compares its account's
 * PlayerId with the claimed id; a failed lookup or absent account gives false.
 */
#include "platform/chat/BackendSessionCheck.h"

#include "platform/backend/BackendService.h"

ChatServer::SessionCheck BackendSessionCheck(std::shared_ptr<BackendService> backend) {
    return [backend](const std::string& userId, const std::string& session) {
        ProfileParts parts;
        parts.Account = true;
        auto profile = backend->GetProfile(session, parts);
        return profile.Ok() && profile.Value().Account && profile.Value().Account->PlayerId == userId;
    };
}
