#pragma once

#include <string>

#include "platform/engine/ClientContext.h"

// Who this client is towards the room service: the user id of its
// authentication values and its nickname. The account sets them; the room
// link hands them to the room client when it connects.
class RoomIdentity {
public:
    // Fresh authentication values carrying this user id.
    static void SetAuthValues(const std::string& userId);
    static const std::string& AuthUserId();
    // How many times fresh authentication values were set.
    static int AuthValuesCount();
    static void SetNickName(const std::string& nickname);
    static const std::string& NickName();

private:
    struct State {
        std::string UserId;
        std::string NickName;
        int AuthCount = 0;
    };
    static PerClient<State> state_;
};
