#pragma once

#include <array>

#include "match/BRPhase.h"
#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"
#include "platform/rooms/RemoteCall.h"
#include "platform/rooms/RoomTypes.h"

class Character;
class NetworkView;

// The match clock. Every client runs its own copy on its own game time; the
// master client keeps the others aligned with "SyncTime", opens the room in
// phase 0 and closes it from phase 1 on. Also reads the room type and
// raises the local player's victory and defeat.
class BattleRoyalGameManager : public Component {
public:
    static PerClient<Ref<BattleRoyalGameManager>> Instance;

    BRModeType CurrentMode = BRModeType::BattleRoyal;
    // The phase most recently started; null until the first one starts.
    const BRPhase* CurrentPhase() const;
    bool IsWork = false;
    bool IsSolo = false;
    bool IsTeam = false;
    bool IsVsAI = false;
    Ref<Character> LocalPlayerKiller;
    bool LocalPlayerDieByPlayer = false;
    bool LocalPlayerDieByZone = false;
    bool LocalPlayerDieBySuicide = false;

    // Tuning values (the scene builder fills them from data/match.json).
    BRModeType startMode = BRModeType::BattleRoyal;
    PhaseDurations phaseDurations{};

    const std::array<BRPhase, BR_PHASE_COUNT>& Phases() const { return battleRoyalPhases_; }
    double StartWorkTime() const { return startWorkTime_; }
    // Seconds of match time on this client's clock.
    double PastTime() const;

    // Start lists take (phase start, phase end), end lists (phase end), as game times of this client.
    static PerClient<Event<double, double>> EventStartPlayersWaitingPhase;
    static PerClient<Event<double>> EventEndPlayersWaitingPhase;
    static PerClient<Event<double, double>> EventStartGameStartingPhase;
    static PerClient<Event<double>> EventEndGameStartingPhase;
    static PerClient<Event<double, double>> EventStartDeliveryPhase;
    static PerClient<Event<double>> EventEndDeliveryPhase;
    static PerClient<Event<>> EventStartBattle;
    static PerClient<Event<double, double>> EventStartZoneStayPhase;
    static PerClient<Event<double>> EventEndZoneStayPhase;
    static PerClient<Event<double, double>> EventStartZoneTransitionPhase;
    static PerClient<Event<double>> EventEndZoneTransitionPhase;
    static PerClient<Event<>> EventLocalPlayerVictory;
    static PerClient<Event<>> EventLocalPlayerDefeat;
    static PerClient<Event<>> EventEndBattle;

    // How long after this client entered the room a "SyncTime" from a player
    // other than the master is still taken as the answer to its arrival.
    static constexpr double NEWCOMER_SYNC_WINDOW = 10.0;
    // A "SyncTime" value beyond this many seconds is refused.
    static constexpr float MAX_SYNC_TIME = 24 * 3600.0f;
    // The master's match clock: seconds since the match began.
    static constexpr RemoteCall<float> SYNC_TIME_CALL{"SyncTime", Between(0.0f, MAX_SYNC_TIME)};

private:
    void OnCreate() override;
    void OnBegin() override;
    void OnPhysicsStep() override;
    void OnDestruction() override;

    void ReadRoomType();
    void BuildPhaseTable();
    void PhaseStep();
    void StartPhase(BRPhase& phase);
    // The master's share of a phase start: its clock to the others and the room's openness.
    void OnMasterStartPhase(BRPhaseType type);
    void EndPhase(const BRPhase& phase);
    double GameTimeAt(double offset) const;
    void SendSyncTime(Keep keep);
    void CloseRoomIfOpen();
    void StartClock();

    void SyncTime(const CallInfo& info, float pastTime);
    void OnPlayerEntered(int actor);
    void OnCharacterDie(Character* character, int killerViewId);

    std::array<BRPhase, BR_PHASE_COUNT> battleRoyalPhases_{};
    int currentPhase_ = -1;
    double startWorkTime_ = 0;
    double joinedRoomAt_ = 0;
    // This client's clock was set by the master's "SyncTime".
    bool clockFromMaster_ = false;
    Ref<NetworkView> view_;
    Subscriptions subscriptions_;
};
