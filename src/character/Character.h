#pragma once

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "character/ICharacterActionsSystem.h"
#include "character/ICharacterBattleSystem.h"
#include "character/ICharacterMatch.h"
#include "character/ICharacterMovementSystem.h"
#include "character/ICharacterRotationSystem.h"
#include "character/SystemRef.h"
#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"
#include "character/ZoneDamageViewId.h"
#include "platform/rooms/RemoteCall.h"
#include "platform/rooms/RoomTypes.h"
#include "platform/rooms/WireValue.h"

class CapsuleCollider;
class CharacterInventorySystem;
class CharacterMovement;
class CharacterView;
class NetworkView;
class ParachuteView;
class RigidBody;
class SceneObject;
class VehicleCar;

// The root of every character in a match (players and bots): identity,
// health and the live, knocked-down and dead states. Health changes are
// applied by whichever client deals them and mirrored everywhere; only the
// owner's copy decides a knock-down or a death and announces it.
class Character : public Component {
public:
    enum class DamageType { Weapon = 0, Greanade = 1, Vehicle = 2, BattleZone = 3, Medical = 4 };

    // The character's systems, found on its object at creation; absent until they are built.
    SystemRef<ICharacterMovementSystem> MovementSystem;
    SystemRef<ICharacterRotationSystem> RotationSystem;
    SystemRef<ICharacterActionsSystem> ActionsSystem;
    SystemRef<ICharacterBattleSystem> BattleSystem;
    Ref<CharacterInventorySystem> InventorySystem;

    std::string Name = "Player";
    int SkinId = 0;
    int ParachuteId = 0;
    int TeamId = 0;
    float HealthMaximum = 150;
    float HealthCurrent = 150;
    // Share of the bleed-out time still left (1 at knock-down, falling to 0; 1 when it ends).
    float DieProgress = 0;
    bool IsLocalPlayer = false;
    // This client owned the character when it first ran or has taken it over since; never cleared.
    bool IsMine = false;
    bool IsLive = true;
    bool IsKnockedDown = false;
    bool IsDriver = false;
    bool IsDelivery = false;
    bool IsLanding = false;

    bool IsDead() const { return !IsLive; }
    // Dead by the owner's word; a copy's own "not live" mark at zero health waits for it and may be lifted.
    bool IsDeathAnnounced() const { return deathDecided_; }
    bool IsAiAgent() const { return isAiAgent; }
    bool IsPlayer() const { return isPlayer; }
    CharacterView* GetCharacterView() const { return characterView.Get(); }
    // The network view id, 0 without a view.
    int ViewId() const;

    // Template fields, set by the template builder.
    Ref<RigidBody> characterRigBody;
    Ref<CapsuleCollider> characterTrigger;
    Ref<CapsuleCollider> characterCollider;
    // The controller base's movement component, which moves the body on the owner.
    Ref<CharacterMovement> characterMovement;
    Ref<CharacterView> characterView;
    Ref<ParachuteView> parachuteView;
    // Revive marker: active only while knocked down and in the local player's team.
    Ref<SceneObject> characterChatUp;
    Ref<SceneObject> characterInvite;
    int livePhysLayer = 15;
    int deadPhysLayer = 30;
    bool isAiAgent = false;
    bool isPlayer = false;

    // Adds `value` (negative = damage) on this copy and sends it to the other clients.
    void ChangeHealth(float value, int otherCharacterViewId, DamageType damageType);
    // Owner only.
    void KnockDown(int otherCharacterPhViewId, DamageType damageType);
    void Die(int otherCharacterViewId, DamageType damageType);
    // Revive, called on the reviver's client with the reviver's view id.
    void CatchUp(int otherCharacterPhViewId);

    void SetSkin(int skinId);
    void ShowSkin();
    void HideSkin();
    void ToolsSetRandomSkin();
    void ToolsAddHealth();

    // Instantiation data: [nickname, skin, parachute, team] and, for bots, [.., start item ids].
    static WireArray GenerateInstantiationData(const std::string& nickname, int skinId, int parachuteId, int teamId);
    static WireArray GenerateInstantiationData(const std::string& nickname, int skinId, int parachuteId, int teamId,
                                               const std::vector<int32_t>& startItems);
    static constexpr size_t MAX_NAME_LENGTH = 64;

    // The match this client's characters play in, wired in by the scene.
    static PerClient<SystemRef<ICharacterMatch>> Match;

    static PerClient<Event<Character*>> EventSpawn;
    static PerClient<Event<Character*, int, float, DamageType>> EventChangeHealth;
    static PerClient<Event<Character*, int, DamageType>> EventKnockDown;
    static PerClient<Event<Character*, int>> EventCatchUp;
    static PerClient<Event<Character*, int, DamageType>> EventDie;
    // (character, old team id, new team id); raised by team changes.
    static PerClient<Event<Character*, int, int>> EventChangeTeam;
    // Boarding the helicopter, the parachute's descent and car seats: raised by the owner's
    // operations and, on the other clients, by their remote calls.
    static PerClient<Event<Character*>> EventStartDelivery;
    static PerClient<Event<Character*>> EventStartLanding;
    static PerClient<Event<Character*>> EventEndLanding;
    // (character, car, seat; 0 = the driver's)
    static PerClient<Event<Character*, VehicleCar*, int>> EventEnterVehicle;
    static PerClient<Event<Character*, VehicleCar*, int>> EventLeaveVehicle;

    // The remote calls a character's copies answer. An attacker or reviver is
    // a character's view id, 0 for nobody, or the zone's id.
    static constexpr ParamRange<int> ATTACKER_ID = Between(ZoneDamageViewId, (MAX_ACTOR_NUMBER + 1) * VIEW_IDS_PER_ACTOR - 1);
    static constexpr RemoteCall<int, float> CHANGE_HEALTH_CALL{"OnChangeHealthNetwork", ATTACKER_ID, {}};
    static constexpr RemoteCall<int> KNOCK_DOWN_CALL{"OnKnockDownNetwork", ATTACKER_ID};
    static constexpr RemoteCall<int> CATCH_UP_CALL{"OnCatchUpNetwork", ATTACKER_ID};
    static constexpr RemoteCall<int> DIE_CALL{"OnDieNetwork", ATTACKER_ID};
    // The owner's health after a change that another client made, and how many changes it has had
    // from each actor so far ([actor, count, ...]; a room holds far fewer actors than the limit).
    static constexpr size_t MAX_CONFIRMED_SENDERS = 256;
    static constexpr RemoteCall<float, std::vector<int32_t>> OWNER_HEALTH_CALL{
        "OnOwnerHealthNetwork", Between(0.0f, std::numeric_limits<float>::max()),
        ParamRange<std::vector<int32_t>>{2 * MAX_CONFIRMED_SENDERS, Between(int32_t{0}, std::numeric_limits<int32_t>::max())}};

private:
    void OnCreate() override;
    void OnBegin() override;
    void OnPhysicsStep() override;
    void OnDestruction() override;

    void ReadInstantiationData();
    bool OwnsCharacter() const;
    // A leaver's character passed to this client: its state becomes the owner's, once.
    void TakeOverIfOwned();
    // The phase rule: before the delivery nobody is hurt or healed.
    static float AfterPhaseRule(float value);
    // Sets the health, raising the callback list with the applied change.
    void SetHealth(float health, int attackerId, DamageType damageType);
    // The owner's health with this copy's unconfirmed changes on top, and the copy's own zero-health mark.
    void ShowOwnersHealthWithPending(int attackerId, DamageType damageType, bool raise);
    // At zero health: the owner decides knock-down (a teammate stands) or death; a copy only marks itself.
    void DecideAtZeroHealth(int attackerId, DamageType damageType);
    // The owner's word after a change from another client: its health and the changes it has seen.
    void SendOwnersHealth();
    size_t StandingTeammates() const;
    bool InLocalPlayersTeam() const;
    void ApplyCatchUp(int reviverId);
    void MarkDead();
    void ForgetPendingChanges(float ownerHealth);

    void ApplyLivePhysics();
    void ApplyDeadPhysics();
    void ApplyDeliveryPhysics();
    void ApplyFreePhysics();
    static void SetShown(const Ref<SceneObject>& object, bool shown);

    void OnChangeHealthNetwork(const CallInfo& info, int attackerId, float value);
    void OnOwnerHealthNetwork(const CallInfo& info, float health, const std::vector<int32_t>& changesSeen);
    void OnKnockDownNetwork(const CallInfo& info, int attackerId);
    void OnCatchUpNetwork(const CallInfo& info, int reviverId);
    void OnDieNetwork(const CallInfo& info, int attackerId);
    bool CheckAttackerId(const char* call, int attackerId, bool mustNameAView) const;
    bool CheckFromOwner(const char* call, const CallInfo& info) const;

    void OnCharacterDieOrKnock(Character* character);
    void OnCharacterChangeTeam(Character* character, int newTeamId);

    // Drives DieProgress towards `end` (game time on this client); the deciding routine then calls Die.
    Routine BleedOut(double end, float time, bool decides, int attackerId, DamageType damageType);

    Ref<NetworkView> view_;
    bool begun_ = false;
    // The owner's death reached this copy; until then a copy's own "not live" mark is provisional.
    bool deathDecided_ = false;
    // The owner's knock-down reached this copy (and no revive since).
    bool ownerKnockDown_ = false;
    // When the owner's bleed-out ends, on this client's clock, and whom the death is credited to.
    double bleedOutEnd_ = 0;
    int knockDownAttacker_ = 0;
    DamageType knockDownType_ = DamageType::Weapon;
    // Who brought the health to zero last (decided by a new owner when the old one left first).
    int zeroHealthAttacker_ = 0;
    DamageType zeroHealthType_ = DamageType::Weapon;

    // A copy's health is the owner's last known health with the changes of other clients that the
    // owner has not confirmed yet applied on top; the owner's word replaces the guess. Changes are
    // counted per sending actor: every client receives one sender's calls in the order sent.
    struct PendingChange {
        int Actor;
        int Number;
        float Value;
    };
    float ownerHealth_ = 150;
    std::vector<PendingChange> pending_;
    std::map<int, int> changesFrom_;
    std::map<int, int> confirmedFrom_;
    Subscriptions subscriptions_;
};
