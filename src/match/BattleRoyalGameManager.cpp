/*
 * Turns elapsed game time into phase events. OnCreate lays the phase durations end to end as
 * offsets from startWorkTime_, and the physics step walks that table, raising the starts and ends
 * the clock has passed. To align a client it is enough to move startWorkTime_: SyncTime does so,
 * and the next step catches up. The started and ended flags keep a moved clock from repeating a
 * phase. Character deaths take a separate path, which decides between the local player's defeat,
 * victory and the end of the battle.
 */
#include "match/BattleRoyalGameManager.h"

#include <cmath>

#include "character/Character.h"
#include "character/ZoneDamageViewId.h"
#include "match/GameCharacterManager.h"
#include "match/TeamsManager.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"

PerClient<Ref<BattleRoyalGameManager>> BattleRoyalGameManager::Instance;
PerClient<Event<double, double>> BattleRoyalGameManager::EventStartPlayersWaitingPhase;
PerClient<Event<double>> BattleRoyalGameManager::EventEndPlayersWaitingPhase;
PerClient<Event<double, double>> BattleRoyalGameManager::EventStartGameStartingPhase;
PerClient<Event<double>> BattleRoyalGameManager::EventEndGameStartingPhase;
PerClient<Event<double, double>> BattleRoyalGameManager::EventStartDeliveryPhase;
PerClient<Event<double>> BattleRoyalGameManager::EventEndDeliveryPhase;
PerClient<Event<>> BattleRoyalGameManager::EventStartBattle;
PerClient<Event<double, double>> BattleRoyalGameManager::EventStartZoneStayPhase;
PerClient<Event<double>> BattleRoyalGameManager::EventEndZoneStayPhase;
PerClient<Event<double, double>> BattleRoyalGameManager::EventStartZoneTransitionPhase;
PerClient<Event<double>> BattleRoyalGameManager::EventEndZoneTransitionPhase;
PerClient<Event<>> BattleRoyalGameManager::EventLocalPlayerVictory;
PerClient<Event<>> BattleRoyalGameManager::EventLocalPlayerDefeat;
PerClient<Event<>> BattleRoyalGameManager::EventEndBattle;

const BRPhase* BattleRoyalGameManager::CurrentPhase() const {
    return currentPhase_ < 0 ? nullptr : &battleRoyalPhases_[static_cast<size_t>(currentPhase_)];
}

double BattleRoyalGameManager::PastTime() const { return Time::GameTime() - startWorkTime_; }

void BattleRoyalGameManager::OnCreate() {
    *Instance = Ref<BattleRoyalGameManager>(this);
    CurrentMode = startMode;
    ReadRoomType();
    // Reads phaseDurations, so they must be filled in before OnCreate runs.
    BuildPhaseTable();
    // Opens the window in which SyncTime accepts a clock from players other than the master.
    joinedRoomAt_ = Time::GameTime();
    subscriptions_ += Character::EventDie->Subscribe(
        [this](Character* character, int killer, Character::DamageType) { OnCharacterDie(character, killer); });
    subscriptions_ += RoomClient::EventPlayerEntered->Subscribe([this](const RoomPlayer& player) { OnPlayerEntered(player.ActorNumber); });
    view_ = Get<NetworkView>();
    if (view_)
        view_->Register(SYNC_TIME_CALL, this, &BattleRoyalGameManager::SyncTime);
    else
        Log::Error("BattleRoyalGameManager::OnCreate - no network view; the clock cannot be kept in step");
}

void BattleRoyalGameManager::OnDestruction() { subscriptions_.Clear(); }

void BattleRoyalGameManager::ReadRoomType() {
    if (!RoomClient::InRoom()) {
        IsSolo = true;
        return;
    }
    const WireTable& properties = RoomClient::CurrentRoom()->Options.Properties;
    auto found = properties.find("rmTp");
    if (found == properties.end()) {
        Log::Warning("BattleRoyalManager::Room Not Init");
        return;
    }
    // A missing property, a value of another type and an unlisted number all leave the flags
    // unchanged, so IsSolo and IsTeam can both be false.
    const int32_t* type = found->second.Get<int32_t>();
    if (!type) {
        Log::Warning("BattleRoyalManager::Room Not Init - \"rmTp\" is {}, not an int", found->second.ToString());
        return;
    }
    switch (*type) {
        case 0: IsSolo = true; break;
        case 1: IsTeam = true; break;
        case 3: IsSolo = IsVsAI = true; break;
        case 4: IsTeam = IsVsAI = true; break;
        default: break;
    }
}

// Each phase starts where the one before it ends: durations of 60, 0 and 30 give the spans 0 to
// 60, 60 to 60 and 60 to 90.
void BattleRoyalGameManager::BuildPhaseTable() {
    double offset = 0;
    for (int i = 0; i < BR_PHASE_COUNT; ++i) {
        BRPhase& phase = battleRoyalPhases_[static_cast<size_t>(i)];
        float duration = phaseDurations[static_cast<size_t>(i)];
        phase = BRPhase{static_cast<BRPhaseType>(i), false, false, offset, offset};
        // A negative, infinite or NaN duration counts as 0; added as it is, it would put the
        // offsets out of order or spoil all the later ones.
        offset += std::isfinite(duration) && duration > 0 ? duration : 0.0;
        phase.EndTime = offset;
    }
}

void BattleRoyalGameManager::StartClock() {
    IsWork = true;
    startWorkTime_ = Time::GameTime();
}

void BattleRoyalGameManager::OnBegin() {
    if (CurrentMode == BRModeType::BattleRoyal) StartClock();
}

void BattleRoyalGameManager::OnPhysicsStep() {
    if (CurrentMode != BRModeType::BattleRoyal) return;
    // Stepping comes before starting, so a clock started here is first walked in the next physics
    // step.
    if (IsWork) PhaseStep();
    if (!IsWork && RoomClient::IsMasterClient()) StartClock();
}

void BattleRoyalGameManager::PhaseStep() {
    // At a boundary the end of a phase comes before the start of the next; one step may pass several.
    for (BRPhase& phase : battleRoyalPhases_) {
        // With spans of 0 to 60 and 60 to 90, a clock that jumps to 70 raises the first start, the
        // first end and the second start in one step. A phase of zero length starts and ends in
        // the same step.
        if (!phase.IsStarted && Time::GameTime() > startWorkTime_ + phase.StartTime) {
            // Set before the listeners run and not cleared when SyncTime moves the clock back, so
            // the phase does not start twice.
            phase.IsStarted = true;
            StartPhase(phase);
        }
        if (!phase.IsEnded && Time::GameTime() > startWorkTime_ + phase.EndTime) {
            phase.IsEnded = true;
            EndPhase(phase);
        }
    }
}

// A late joiner at game time 20 who receives a past time of 90 has startWorkTime_ at -70; a phase
// at offset 60 then reports 0 instead of -10.
double BattleRoyalGameManager::GameTimeAt(double offset) const { return std::max(0.0, startWorkTime_ + offset); }

void BattleRoyalGameManager::SendSyncTime(Keep keep) {
    if (view_) view_->Call(SYNC_TIME_CALL, ToOthers, keep, static_cast<float>(PastTime()));
}

void BattleRoyalGameManager::CloseRoomIfOpen() {
    const RoomInfo* room = RoomClient::CurrentRoom();
    // Sends nothing when the room is closed already, as it normally is after StartingGame.
    if (room && room->Options.Open) RoomClient::SetRoomOpen(false);
}

void BattleRoyalGameManager::OnMasterStartPhase(BRPhaseType type) {
    // The master sends its clock at each phase up to the first zone's move; the ones before the battle stay for late joiners.
    if (type > BRPhaseType::Zone1Transition) return;
    SendSyncTime(type <= BRPhaseType::Delivery ? Keep::ForLateJoiners : Keep::No);
    if (type == BRPhaseType::WaitingPlayers)
        RoomClient::SetRoomOpen(true);
    else if (type == BRPhaseType::StartingGame)
        RoomClient::SetRoomOpen(false);
    else
        CloseRoomIfOpen();
}

void BattleRoyalGameManager::StartPhase(BRPhase& phase) {
    // Set first, so the listeners raised below already see this phase in CurrentPhase.
    currentPhase_ = static_cast<int>(phase.Type);
    double start = GameTimeAt(phase.StartTime);
    double end = GameTimeAt(phase.EndTime);
    if (RoomClient::InRoom() && RoomClient::IsMasterClient()) OnMasterStartPhase(phase.Type);
    switch (phase.Type) {
        case BRPhaseType::WaitingPlayers: EventStartPlayersWaitingPhase->Raise(start, end); return;
        case BRPhaseType::StartingGame: EventStartGameStartingPhase->Raise(start, end); return;
        // The master starts the helicopter delivery here once the delivery component exists.
        case BRPhaseType::Delivery: EventStartDeliveryPhase->Raise(start, end); return;
        case BRPhaseType::Zone1Stay:
            EventStartBattle->Raise();
            EventStartZoneStayPhase->Raise(start, end);
            return;
        default:
            // Zone phases alternate by number: stays are odd, as Zone2Stay is 5, and transitions
            // are even, as Zone2Transition is 6. A new phase must keep this parity, here and in
            // EndPhase.
            if (static_cast<int>(phase.Type) % 2 == 1)
                EventStartZoneStayPhase->Raise(start, end);
            else
                EventStartZoneTransitionPhase->Raise(start, end);
            return;
    }
}

void BattleRoyalGameManager::EndPhase(const BRPhase& phase) {
    double end = GameTimeAt(phase.EndTime);
    switch (phase.Type) {
        case BRPhaseType::WaitingPlayers: EventEndPlayersWaitingPhase->Raise(end); return;
        case BRPhaseType::StartingGame: EventEndGameStartingPhase->Raise(end); return;
        case BRPhaseType::Delivery: EventEndDeliveryPhase->Raise(end); return;
        default:
            if (static_cast<int>(phase.Type) % 2 == 1)
                EventEndZoneStayPhase->Raise(end);
            else
                EventEndZoneTransitionPhase->Raise(end);
            return;
    }
}

void BattleRoyalGameManager::SyncTime(const CallInfo& info, float pastTime) {
    // The master keeps the clocks; other players only answer a newcomer, so theirs count just after arriving.
    if (!info.SentByMaster && Time::GameTime() - joinedRoomAt_ > NEWCOMER_SYNC_WINDOW) {
        Log::Warning("BattleRoyalGameManager::SyncTime - dropped a clock from actor {}, who is not the master", info.SenderActor);
        return;
    }
    // The time the call spent on its way (a buffered one since it was sent) is match time too.
    double travel = RoomClient::InRoom() ? RoomClient::ServerTime() - info.SentServerTime : 0;
    // A negative travel time, from clocks that disagree slightly, would set the match back, and a
    // non-finite one would spoil startWorkTime_.
    if (!std::isfinite(travel) || travel < 0) travel = 0;
    IsWork = true;
    // At game time 100, a past time of 40 with 0.5 seconds of travel puts the start at 59.5, so
    // PastTime reads 40.5.
    startWorkTime_ = Time::GameTime() - (static_cast<double>(pastTime) + travel);
    // A clock from another player does not count here, so a client passes its time on in
    // OnPlayerEntered only once the master itself has set it.
    if (info.SentByMaster) clockFromMaster_ = true;
}

void BattleRoyalGameManager::OnPlayerEntered(int actor) {
    if (!view_ || !RoomClient::InRoom()) return;
    // Players who arrived together would otherwise answer each other with clocks the master has not set yet.
    if (!RoomClient::IsMasterClient() && !clockFromMaster_) return;
    // The lower bound keeps the value inside the range SYNC_TIME_CALL declares, which starts at 0.
    view_->Call(SYNC_TIME_CALL, ToPlayer(actor), static_cast<float>(std::max(0.0, PastTime())));
}

// The local player's own death records its cause and ends in a defeat; another character's death
// matters only when one live team is left.
void BattleRoyalGameManager::OnCharacterDie(Character* character, int killerViewId) {
    if (CurrentMode == BRModeType::Free) return;
    GameCharacterManager* registry = GameCharacterManager::Instance->Get();
    Character* local = registry ? registry->SceneLocalPlayerCharacter.Get() : nullptr;
    if (!local) return;
    if (character == local) {
        if (killerViewId == ZoneDamageViewId) {
            LocalPlayerDieByZone = true;
        } else {
            NetworkView* view = RoomClient::FindView(killerViewId);
            Character* killer = view ? view->Get<Character>() : nullptr;
            // local is not null here, so a killer that was not found cannot pass for a suicide and
            // falls through to the warning.
            if (killer == local) {
                LocalPlayerDieBySuicide = true;
            } else if (killer) {
                LocalPlayerKiller = killer;
                LocalPlayerDieByPlayer = true;
            } else {
                Log::Warning("BattleRoyalGameManager::OnCharacterDie - killer view {} names no character; a defeat without a killer",
                             killerViewId);
            }
        }
        // Raised after the cause is recorded, so listeners can read the LocalPlayerDie flags and
        // LocalPlayerKiller.
        EventLocalPlayerDefeat->Raise();
        return;
    }
    TeamsManager* teams = TeamsManager::Instance->Get();
    // A missing TeamsManager counts as 0 teams, which ends nothing.
    int liveTeams = teams ? teams->GetLiveTeamsCount() : 0;
    if (liveTeams != 1) return;
    // A local player who died earlier gets the end of the battle, even if the last live team is
    // their own.
    if (local->IsLive)
        EventLocalPlayerVictory->Raise();
    else
        EventEndBattle->Raise();
}
