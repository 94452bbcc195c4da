/*
 * Keeps the user id, nickname and a count in per-client state; the count rises on every
 * SetAuthValues(), even when the id is unchanged.
 */
#include "account/RoomIdentity.h"

PerClient<RoomIdentity::State> RoomIdentity::state_;

void RoomIdentity::SetAuthValues(const std::string& userId) {
    state_->UserId = userId;
    ++state_->AuthCount;
}

const std::string& RoomIdentity::AuthUserId() { return state_->UserId; }
int RoomIdentity::AuthValuesCount() { return state_->AuthCount; }
void RoomIdentity::SetNickName(const std::string& nickname) { state_->NickName = nickname; }
const std::string& RoomIdentity::NickName() { return state_->NickName; }
