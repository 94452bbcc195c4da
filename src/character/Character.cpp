/*
 * Keeps a character's health and its live, knocked-down and dead states in step between the
 * clients of a room. The client that owns the network view decides; the other copies show the
 * owner's last health with unconfirmed changes on top, and correct themselves when the owner's
 * word arrives. A local call changes this copy, raises a per-client event and sends a remote call,
 * which the handlers ending in Network apply on the receiving side. When ownership passes to this
 * client, TakeOverIfOwned turns the shown state into the deciding one. OnBegin has to run before
 * that can happen, because it records who owned the character at the start.
 */
#include "character/Character.h"

#include <algorithm>
#include <cmath>

#include "character/CharacterView.h"
#include "character/ParachuteView.h"
#include "character/items/CharacterInventorySystem.h"
#include "character/ZoneDamageViewId.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterMovement.h"
#include "platform/physics/RigidBody.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"

PerClient<SystemRef<ICharacterMatch>> Character::Match;
PerClient<Event<Character*>> Character::EventSpawn;
PerClient<Event<Character*, int, float, Character::DamageType>> Character::EventChangeHealth;
PerClient<Event<Character*, int, Character::DamageType>> Character::EventKnockDown;
PerClient<Event<Character*, int>> Character::EventCatchUp;
PerClient<Event<Character*, int, Character::DamageType>> Character::EventDie;
PerClient<Event<Character*, int, int>> Character::EventChangeTeam;
PerClient<Event<Character*>> Character::EventStartDelivery;
PerClient<Event<Character*>> Character::EventStartLanding;
PerClient<Event<Character*>> Character::EventEndLanding;
PerClient<Event<Character*, VehicleCar*, int>> Character::EventEnterVehicle;
PerClient<Event<Character*, VehicleCar*, int>> Character::EventLeaveVehicle;

namespace {
constexpr float OWNER_BLEED_OUT_TIME = 30.0f;
// The copies' progress runs out half a second before the owner's, but their routine decides
// nothing, so they still wait for DIE_CALL.
constexpr float MIRROR_BLEED_OUT_TIME = 29.5f;
// With the default maximum of 150 a revived character gets 0.2 * 150 = 30 health.
constexpr float REVIVE_HEALTH_SHARE = 0.2f;
// A stamp older than this on arrival is taken as this old (clocks of a client that just joined).
constexpr double MAX_TRAVEL_TIME = 5.0;
}  // namespace

// ReadInstantiationData reads these by position and asks for exactly int32_t, so order and element
// types have to match on both sides.
WireArray Character::GenerateInstantiationData(const std::string& nickname, int skinId, int parachuteId, int teamId) {
    return WireArray{nickname, int32_t{skinId}, int32_t{parachuteId}, int32_t{teamId}};
}

WireArray Character::GenerateInstantiationData(const std::string& nickname, int skinId, int parachuteId, int teamId,
                                               const std::vector<int32_t>& startItems) {
    // The item list becomes a fifth element; ReadInstantiationData reads only the first four and
    // accepts the longer array.
    WireArray data = GenerateInstantiationData(nickname, skinId, parachuteId, teamId);
    data.emplace_back(startItems);
    return data;
}

int Character::ViewId() const { return view_ ? view_->ViewId() : 0; }

// A character without a view counts as owned, so outside the network it decides its own health and
// death.
bool Character::OwnsCharacter() const { return !view_ || view_->IsMine(); }

void Character::OnCreate() {
    // Has to come first: both ReadInstantiationData and the registration below read view_.
    view_ = Get<NetworkView>();
    ReadInstantiationData();

    MovementSystem.Find(Owner());
    RotationSystem.Find(Owner());
    ActionsSystem.Find(Owner());
    BattleSystem.Find(Owner());
    InventorySystem = Get<CharacterInventorySystem>();

    if (NetworkView* view = view_.Get()) {
        view->Register(CHANGE_HEALTH_CALL, this, &Character::OnChangeHealthNetwork);
        view->Register(OWNER_HEALTH_CALL, this, &Character::OnOwnerHealthNetwork);
        view->Register(KNOCK_DOWN_CALL, this, &Character::OnKnockDownNetwork);
        view->Register(CATCH_UP_CALL, this, &Character::OnCatchUpNetwork);
        view->Register(DIE_CALL, this, &Character::OnDieNetwork);
    }

    // These events are shared by the characters on this client, so each handler also hears about
    // the others. The lambdas capture this, which is why the subscriptions are kept for
    // OnDestruction to clear.
    subscriptions_ += EventDie->Subscribe([this](Character* character, int, DamageType) { OnCharacterDieOrKnock(character); });
    subscriptions_ += EventKnockDown->Subscribe([this](Character* character, int, DamageType) { OnCharacterDieOrKnock(character); });
    subscriptions_ += EventChangeTeam->Subscribe([this](Character* character, int, int newTeamId) { OnCharacterChangeTeam(character, newTeamId); });
}

void Character::ReadInstantiationData() {
    NetworkView* view = view_.Get();
    if (!RoomClient::InRoom() || !view || !view->IsNetworkInstantiated()) {
        Name = "Developer";
        SkinId = 1;
        ParachuteId = 0;
        // A random team makes it unlikely that two characters created outside a room are
        // teammates.
        TeamId = Random::Range(0, 9999);
        return;
    }
    // The data comes from another client: each element is checked and a bad one keeps its default.
    const WireArray& data = view->InstantiationData();
    // Short data only warns. With two elements, for example, the name and skin are still read,
    // while parachute and team stay 0.
    if (data.size() < 4)
        Log::Warning("Character::OnCreate - view {} has {} instantiation values, expected 4 or 5", view->ViewId(), data.size());
    if (data.size() > 0) {
        const std::string* name = data[0].Get<std::string>();
        if (!name)
            Log::Warning("Character::OnCreate - view {}: the nickname is not a string", view->ViewId());
        else if (name->size() > MAX_NAME_LENGTH)
            Log::Warning("Character::OnCreate - view {}: a nickname of {} bytes is too long", view->ViewId(), name->size());
        else
            Name = *name;
    }
    // A negative count means there is no range to check. A missing element returns silently
    // because the size warning above has already reported it.
    auto readInt = [&](size_t index, const char* what, int count, int& target) {
        if (data.size() <= index) return;
        const int32_t* value = data[index].Get<int32_t>();
        if (!value) {
            Log::Warning("Character::OnCreate - view {}: the {} is not an int", view->ViewId(), what);
            return;
        }
        // A count of 5 accepts 0 to 4; a count of 0 refuses every value.
        if (count >= 0 && (*value < 0 || *value >= count)) {
            Log::Warning("Character::OnCreate - view {}: {} {} is outside 0..{}; {} 0 is used", view->ViewId(), what, *value,
                         count - 1, what);
            return;
        }
        target = *value;
    };
    // Without the view component the number of skins is unknown, so any int is taken.
    readInt(1, "skin", characterView ? characterView->GetSkinsCount() : -1, SkinId);
    readInt(2, "parachute", parachuteView ? parachuteView->GetSkinsCount() : -1, ParachuteId);
    readInt(3, "team", -1, TeamId);
}

void Character::OnBegin() {
    ICharacterMatch* match = Match->Get();
    IsLocalPlayer = match && match->LocalPlayer() == this;
    // Set before ApplyFreePhysics, which uses IsMine to choose between moving the body here and
    // only following it.
    IsMine = OwnsCharacter();
    // From here on TakeOverIfOwned may act; earlier, IsMine is still false even on the owner and
    // would look like a takeover.
    begun_ = true;
    // Starts the owner's health from the actual value, which may have been set to something other
    // than the default before this point.
    ownerHealth_ = HealthCurrent;
    ApplyFreePhysics();
    if (!isAiAgent) SetShown(characterInvite, true);
    if (characterView) characterView->SetSkin(SkinId);
    EventSpawn->Raise(this);
}

// The events are static and outlive the character, so a subscription left behind would call into a
// destroyed object.
void Character::OnDestruction() { subscriptions_.Clear(); }

// Checking on every physics step notices a takeover even when no call arrives.
void Character::OnPhysicsStep() { TakeOverIfOwned(); }

// The health and revive paths also call this first, so that a new owner settles the inherited
// state before it decides anything else. Setting IsMine makes later calls return at once.
void Character::TakeOverIfOwned() {
    // Ownership taken over (a leaver's character passes to the master): apply the current state's physics once.
    if (!begun_ || IsMine || !OwnsCharacter()) return;
    IsMine = true;
    if (IsDelivery)
        ApplyDeliveryPhysics();
    else
        ApplyFreePhysics();
    // Comes after the free physics so that the dead layer is the one that stays. IsMine is already
    // true, so this changes only the layer.
    if (!IsLive || IsKnockedDown) ApplyDeadPhysics();
    if (deathDecided_) return;
    // What this copy shows becomes the owner's health.
    ForgetPendingChanges(HealthCurrent);
    if (ownerKnockDown_) {
        // The old owner's bleed-out carries on to its end here, or ends now if its time is up.
        StopAllRoutines();
        // IsLive can already be false here when no teammate is left standing. Otherwise the
        // remaining time is kept: with an end at 130 and a takeover at 112, 18 s remain and
        // DieProgress resumes at 18 / 30 = 0.6.
        if (!IsLive || !(Time::GameTime() < bleedOutEnd_))
            Die(knockDownAttacker_, knockDownType_);
        else
            StartRoutine(BleedOut(bleedOutEnd_, OWNER_BLEED_OUT_TIME, true, knockDownAttacker_, knockDownType_));
        return;
    }
    // Tells the other copies which changes this client has already counted, so they drop those
    // from their pending lists.
    SendOwnersHealth();
    if (HealthCurrent <= 0) {
        // The old owner left before it decided this copy's zero-health mark.
        IsLive = true;
        // Both marks are reset before deciding again. If IsLive stayed false, a knock-down's
        // BleedOut would end on its first pass and kill the character.
        IsKnockedDown = false;
        DecideAtZeroHealth(zeroHealthAttacker_, zeroHealthType_);
    }
}

// Before the match allows health changes the value becomes 0 instead of the call being refused, so
// the change is still sent and counted and the per-sender numbers stay equal. Without a match the
// value passes unchanged.
float Character::AfterPhaseRule(float value) {
    ICharacterMatch* match = Match->Get();
    if (match && !match->HealthChangesCount()) return 0;
    return value;
}

// The event comes after the write, so listeners read the new health, and it carries the difference
// after clamping: +75 at 140 of 150 reports +10.
void Character::SetHealth(float health, int attackerId, DamageType damageType) {
    float old = HealthCurrent;
    HealthCurrent = health;
    EventChangeHealth->Raise(this, attackerId, HealthCurrent - old, damageType);
}

void Character::ChangeHealth(float value, int otherCharacterViewId, DamageType damageType) {
    // std::clamp lets NaN through, and NaN > 0 is false, so DecideAtZeroHealth would treat it as
    // zero health.
    if (!std::isfinite(value)) {
        Log::Warning("Character::ChangeHealth - refused a non-finite value for {}", Name);
        return;
    }
    // Runs before the state check because a takeover can itself decide a death or lift a mark.
    TakeOverIfOwned();
    if (!IsLive || IsKnockedDown) return;
    value = AfterPhaseRule(value);
    bool inRoom = RoomClient::InRoom() && view_;
    if (OwnsCharacter()) {
        SetHealth(std::clamp(HealthCurrent + value, 0.0f, HealthMaximum), otherCharacterViewId, damageType);
        ownerHealth_ = HealthCurrent;
        // Sent before DecideAtZeroHealth can announce a knock-down or death, since copies ignore
        // the owner's changes after either. The value is sent unclamped and each receiver clamps
        // it.
        if (inRoom) view_->Call(CHANGE_HEALTH_CALL, ToOthers, otherCharacterViewId, value);
        DecideAtZeroHealth(otherCharacterViewId, damageType);
        return;
    }
    if (inRoom) {
        int actor = RoomClient::LocalActor();
        // The first change gets number 1. The owner reaches the same number by counting this
        // actor's calls, so the number itself need not be sent.
        pending_.push_back({actor, ++changesFrom_[actor], value});
    }
    ShowOwnersHealthWithPending(otherCharacterViewId, damageType, true);
    if (inRoom) view_->Call(CHANGE_HEALTH_CALL, ToOthers, otherCharacterViewId, value);
}

void Character::ShowOwnersHealthWithPending(int attackerId, DamageType damageType, bool raise) {
    float health = ownerHealth_;
    // Clamps after each change, so order matters: at 140, +75 and then -30 gives 150 and then 120,
    // while adding the sum would give 150.
    for (const PendingChange& change : pending_) health = std::clamp(health + change.Value, 0.0f, HealthMaximum);
    if (raise)
        SetHealth(health, attackerId, damageType);
    else
        HealthCurrent = health;
    if (ownerKnockDown_ || deathDecided_) return;
    if (health > 0) {
        // The owner's word lifts a zero-health mark that it did not confirm.
        IsLive = true;
        IsKnockedDown = false;
    } else if (IsLive && !IsKnockedDown) {
        // Only marks the state here, because the callers reach this method on copies that do not
        // own the character. A copy that is already marked is skipped and keeps its recorded
        // attacker.
        DecideAtZeroHealth(attackerId, damageType);
    }
}

// Replaces the guess without raising EventChangeHealth. The per-actor counters are kept, because
// later changes continue their numbering.
void Character::ForgetPendingChanges(float ownerHealth) {
    pending_.clear();
    ownerHealth_ = ownerHealth;
    HealthCurrent = ownerHealth;
}

void Character::SendOwnersHealth() {
    if (!RoomClient::InRoom() || !view_) return;
    std::vector<int32_t> seen;
    // Flattens the map into pairs: 5 changes from actor 2 and 1 from actor 4 become [2, 5, 4, 1].
    for (auto [actor, count] : changesFrom_) {
        seen.push_back(actor);
        seen.push_back(count);
    }
    view_->Call(OWNER_HEALTH_CALL, ToOthers, HealthCurrent, seen);
}

void Character::DecideAtZeroHealth(int attackerId, DamageType damageType) {
    if (HealthCurrent > 0) return;
    zeroHealthAttacker_ = attackerId;
    zeroHealthType_ = damageType;
    // With nobody left to revive the character, zero health means death at once, without a
    // bleed-out.
    if (StandingTeammates() > 0) {
        IsKnockedDown = true;
        if (OwnsCharacter()) KnockDown(attackerId, damageType);
    } else {
        IsLive = false;
        // Die checks deathDecided_ rather than IsLive, so the mark set just above does not block
        // it.
        if (OwnsCharacter()) Die(attackerId, damageType);
    }
}

size_t Character::StandingTeammates() const {
    ICharacterMatch* match = Match->Get();
    // Without a match nobody counts as standing, so zero health leads straight to death.
    return match ? match->StandingTeammates(*this).size() : 0;
}

bool Character::InLocalPlayersTeam() const {
    ICharacterMatch* match = Match->Get();
    Character* local = match ? match->LocalPlayer() : nullptr;
    return local && local->TeamId == TeamId;
}

void Character::KnockDown(int otherCharacterPhViewId, DamageType damageType) {
    if (deathDecided_) return;
    IsKnockedDown = true;
    ownerKnockDown_ = true;
    // Ends any earlier bleed-out, so that only the one started below can decide the death.
    StopAllRoutines();
    if (!isAiAgent) SetShown(characterInvite, false);
    // Leaving a car comes with the car seats.
    SetShown(characterChatUp, InLocalPlayersTeam());
    ApplyDeadPhysics();
    // This also reaches the character's own OnCharacterDieOrKnock. IsKnockedDown is already set,
    // so if no teammate stands IsLive is cleared and the bleed-out below ends on its first pass.
    EventKnockDown->Raise(this, otherCharacterPhViewId, damageType);
    // The damage type is not sent; the receiving copies raise their event with Weapon.
    if (RoomClient::InRoom() && view_) view_->Call(KNOCK_DOWN_CALL, ToOthers, otherCharacterPhViewId);
    bleedOutEnd_ = Time::GameTime() + OWNER_BLEED_OUT_TIME;
    knockDownAttacker_ = otherCharacterPhViewId;
    knockDownType_ = damageType;
    StartRoutine(BleedOut(bleedOutEnd_, OWNER_BLEED_OUT_TIME, true, otherCharacterPhViewId, damageType));
}

// Works from the clock and not from a count of steps, so uneven steps do not change its length.
// Clearing IsLive from outside ends it early.
Routine Character::BleedOut(double end, float time, bool decides, int attackerId, DamageType damageType) {
    while (true) {
        double now = Time::GameTime();
        if (!(now < end) || !IsLive) {
            DieProgress = 1;
            // The owner's routine decides the death; the copies' routines only drive the progress.
            if (decides && !deathDecided_) Die(attackerId, damageType);
            co_return;
        }
        // With 12 s left of 30 this gives 0.4.
        DieProgress = static_cast<float>((end - now) / time);
        co_await NextPhysicsStep{};
    }
}

void Character::CatchUp(int otherCharacterPhViewId) {
    TakeOverIfOwned();
    // Refuses a revive once the character is no longer live, which includes a copy's own
    // provisional mark.
    if (!IsLive) return;
    if (!OwnsCharacter()) {
        // The owner decides: the revive shows everywhere with its word, or nowhere when the bleed-out ended first.
        if (RoomClient::InRoom() && view_)
            view_->Call(CATCH_UP_CALL, ToPlayer(view_->ControllerActor()), otherCharacterPhViewId);
        return;
    }
    ApplyCatchUp(otherCharacterPhViewId);
    if (RoomClient::InRoom() && view_) view_->Call(CATCH_UP_CALL, ToOthers, otherCharacterPhViewId);
    // BleedOut tests only the time and IsLive, not IsKnockedDown, so if it kept running it would
    // still kill the revived character at its end.
    StopAllRoutines();
}

void Character::ApplyCatchUp(int reviverId) {
    IsKnockedDown = false;
    ownerKnockDown_ = false;
    // Also discards changes made before the revive, which would otherwise be applied to the new
    // health. No health event is raised; listeners learn of it through EventCatchUp.
    ForgetPendingChanges(REVIVE_HEALTH_SHARE * HealthMaximum);
    SetShown(characterChatUp, false);
    ApplyLivePhysics();
    EventCatchUp->Raise(this, reviverId);
}

// The part of dying shared by the owner and the copies; raising the event and sending the call are
// left to the caller. Nothing resets deathDecided_, so the death is final.
void Character::MarkDead() {
    IsLive = false;
    deathDecided_ = true;
    StopAllRoutines();
    if (!isAiAgent) SetShown(characterInvite, false);
    SetShown(characterChatUp, false);
    ApplyDeadPhysics();
}

void Character::Die(int otherCharacterViewId, DamageType damageType) {
    // Keeps the event and the call to one per character. IsLive could not serve here because it is
    // often cleared before Die runs.
    if (deathDecided_) return;
    MarkDead();
    EventDie->Raise(this, otherCharacterViewId, damageType);
    if (RoomClient::InRoom() && view_) view_->Call(DIE_CALL, ToOthers, otherCharacterViewId);
}

// Changes only what is shown; SkinId keeps its value.
void Character::SetSkin(int skinId) {
    if (characterView) characterView->SetSkin(skinId);
}
void Character::ShowSkin() {
    if (characterView) characterView->ShowSkin();
}
void Character::HideSkin() {
    if (characterView) characterView->HideSkin();
}

void Character::ToolsSetRandomSkin() {
    // With no skins there is no valid index to draw.
    if (!characterView || characterView->GetSkinsCount() == 0) return;
    SkinId = Random::Range(0, characterView->GetSkinsCount());
    characterView->SetSkin(SkinId);
}

// Attacker 0 stands for nobody. Going through ChangeHealth keeps the clamp, the phase rule and the
// mirroring.
void Character::ToolsAddHealth() { ChangeHealth(75, 0, DamageType::Medical); }

// Remote calls. Every value is checked before use; a bad call is dropped with a log line.

bool Character::CheckAttackerId(const char* call, int attackerId, bool mustNameAView) const {
    if (attackerId == 0 || attackerId == ZoneDamageViewId) return true;
    // View ids are handed out in blocks per actor, so the division gives the actor number an id
    // belongs to.
    bool plausible = attackerId > 0 && attackerId / VIEW_IDS_PER_ACTOR <= MAX_ACTOR_NUMBER;
    // Knock-down and death pass false for mustNameAView: the owner's decision has to be applied
    // even if the attacker's view is already gone.
    if (plausible && (!mustNameAView || RoomClient::FindView(attackerId))) return true;
    Log::Warning("Character::{} - dropped for {} (view {}): attacker {} names no character", call, Name, ViewId(), attackerId);
    return false;
}

bool Character::CheckFromOwner(const char* call, const CallInfo& info) const {
    if (info.SentByOwner) return true;
    Log::Warning("Character::{} - dropped for {} (view {}): actor {} does not own it", call, Name, ViewId(), info.SenderActor);
    return false;
}

void Character::OnChangeHealthNetwork(const CallInfo& info, int attackerId, float value) {
    if (!CheckAttackerId("OnChangeHealthNetwork", attackerId, true)) return;
    TakeOverIfOwned();
    if (info.SentByOwner) {
        // The owner's own change, in order with its other words: its health exactly.
        if (deathDecided_ || ownerKnockDown_ || OwnsCharacter()) return;
        // The phase rule is not applied again because the owner applied it before sending.
        ownerHealth_ = std::clamp(ownerHealth_ + value, 0.0f, HealthMaximum);
        ShowOwnersHealthWithPending(attackerId, DamageType::Weapon, true);
        return;
    }
    // Counted before the state check, so a change ignored during a knock-down still uses up its
    // number. Otherwise later changes would get lower numbers here than at their sender and be
    // matched wrongly.
    int number = ++changesFrom_[info.SenderActor];
    if (!IsLive || IsKnockedDown) return;
    if (OwnsCharacter()) {
        SetHealth(std::clamp(HealthCurrent + AfterPhaseRule(value), 0.0f, HealthMaximum), attackerId, DamageType::Weapon);
        ownerHealth_ = HealthCurrent;
        // Sent before the decision below, because copies ignore the owner's health once a
        // knock-down or death has reached them.
        SendOwnersHealth();
        DecideAtZeroHealth(attackerId, DamageType::Weapon);
        return;
    }
    // Already in the owner's last word: applying it again would count it twice.
    if (number <= confirmedFrom_[info.SenderActor]) return;
    pending_.push_back({info.SenderActor, number, AfterPhaseRule(value)});
    ShowOwnersHealthWithPending(attackerId, DamageType::Weapon, true);
}

void Character::OnOwnerHealthNetwork(const CallInfo& info, float health, const std::vector<int32_t>& changesSeen) {
    if (!CheckFromOwner("OnOwnerHealthNetwork", info)) return;
    // The call's declaration sets the lower bound of 0, but the maximum belongs to each character
    // and is checked here. An odd count cannot be [actor, count] pairs.
    if (health > HealthMaximum || changesSeen.size() % 2 != 0) {
        Log::Warning("Character::OnOwnerHealthNetwork - dropped for {} (view {}): health {} with {} counts", Name, ViewId(),
                     health, changesSeen.size());
        return;
    }
    TakeOverIfOwned();
    if (OwnsCharacter() || deathDecided_ || ownerKnockDown_) return;
    for (size_t i = 0; i + 1 < changesSeen.size(); i += 2) {
        int& confirmed = confirmedFrom_[changesSeen[i]];
        // Taking the maximum keeps a lower count from undoing an earlier confirmation.
        confirmed = std::max(confirmed, static_cast<int>(changesSeen[i + 1]));
    }
    // With 4 changes confirmed from an actor, its pending number 4 goes and number 5 stays. If the
    // owner says 90 and number 5 is -20, this copy shows 70.
    std::erase_if(pending_, [&](const PendingChange& change) { return change.Number <= confirmedFrom_[change.Actor]; });
    ownerHealth_ = health;
    // A correction, not a hit: nothing is raised.
    ShowOwnersHealthWithPending(zeroHealthAttacker_, zeroHealthType_, false);
}

void Character::OnKnockDownNetwork(const CallInfo& info, int attackerId) {
    if (!CheckFromOwner("OnKnockDownNetwork", info) || !CheckAttackerId("OnKnockDownNetwork", attackerId, false)) return;
    if (deathDecided_) return;
    // The owner decides: a copy that marked itself not live at zero health follows its knock-down.
    IsLive = true;
    IsKnockedDown = true;
    ownerKnockDown_ = true;
    // Pending guesses are dropped too, because the owner's decision already settles the health at
    // zero.
    ForgetPendingChanges(0);
    SetShown(characterChatUp, InLocalPlayersTeam());
    StopAllRoutines();
    if (!isAiAgent) SetShown(characterInvite, false);
    ApplyDeadPhysics();
    EventKnockDown->Raise(this, attackerId, DamageType::Weapon);
    // The owner's bleed-out ends 30 s after it sent the knock-down; a client that takes the character over carries it on.
    double travelled = std::clamp(RoomClient::ServerTime() - info.SentServerTime, 0.0, MAX_TRAVEL_TIME);
    // A call that travelled 2 s and arrives at 200 gives an end of 228. The progress routine below
    // ignores the travel time and runs to 229.5.
    bleedOutEnd_ = Time::GameTime() - travelled + OWNER_BLEED_OUT_TIME;
    knockDownAttacker_ = attackerId;
    knockDownType_ = DamageType::Weapon;
    StartRoutine(BleedOut(Time::GameTime() + MIRROR_BLEED_OUT_TIME, MIRROR_BLEED_OUT_TIME, false, attackerId, DamageType::Weapon));
}

// Serves two messages: a reviver's request, which only the owner answers, and the owner's
// confirmation, which the copies apply.
void Character::OnCatchUpNetwork(const CallInfo& info, int reviverId) {
    if (!CheckAttackerId("OnCatchUpNetwork", reviverId, true)) return;
    TakeOverIfOwned();
    if (deathDecided_) return;
    if (info.SentByOwner) {
        // The owner's revive: a copy's own "not live" mark gives way to it.
        IsLive = true;
        ApplyCatchUp(reviverId);
        StopAllRoutines();
        return;
    }
    // A reviver asks; only the owner decides, and only while the character lives.
    if (!OwnsCharacter() || !IsLive) return;
    ApplyCatchUp(reviverId);
    // The reviver's client is among the receivers, and its own copy is revived only by this call.
    if (RoomClient::InRoom() && view_) view_->Call(CATCH_UP_CALL, ToOthers, reviverId);
    StopAllRoutines();
}

void Character::OnDieNetwork(const CallInfo& info, int attackerId) {
    if (!CheckFromOwner("OnDieNetwork", info) || !CheckAttackerId("OnDieNetwork", attackerId, false)) return;
    if (deathDecided_) return;
    Log::Info("{}:: Die", Name);
    // A copy's own knock-down mark gives way to what the owner decided.
    IsKnockedDown = ownerKnockDown_;
    // The copy may still be showing health when the owner's death arrives, so it is set to zero
    // without a health event.
    ForgetPendingChanges(0);
    MarkDead();
    EventDie->Raise(this, attackerId, DamageType::Weapon);
}

void Character::OnCharacterDieOrKnock(Character*) {
    // When the last standing teammate falls, clearing IsLive makes this character's BleedOut
    // finish on its next pass, and on the owner that calls Die. In a team of three with two down,
    // the third knock-down ends it for all of them.
    if (IsKnockedDown && StandingTeammates() == 0) IsLive = false;
}

void Character::OnCharacterChangeTeam(Character* character, int newTeamId) {
    // Reacts when someone else joins this character's team; its own change of team leaves its
    // marker as it was.
    if (character != this && newTeamId == TeamId) SetShown(characterInvite, false);
}

// Physics of the states. Owner and other refer to the client that runs the step.

void Character::SetShown(const Ref<SceneObject>& object, bool shown) {
    // An unset reference is skipped, so characters without these markers can go through the same
    // state changes.
    if (SceneObject* o = object.Get()) o->SetActive(shown);
}

void Character::ApplyLivePhysics() {
    if (!isPlayer) return;
    Owner().SetLayer(livePhysLayer);
    // On clients that do not own the character the body is kinematic, so local forces do not move
    // it away from the owner's position.
    if (!IsMine && characterRigBody) characterRigBody->SetIsKinematic(true);
}

void Character::ApplyDeadPhysics() {
    // The layer changes for non-players too; only the rigid body step below is limited to
    // isPlayer.
    Owner().SetLayer(deadPhysLayer);
    if (isPlayer && !IsMine && characterRigBody) characterRigBody->SetIsKinematic(true);
}

// Switches the body off on the owner as well, unlike the other states. ApplyFreePhysics is the
// counterpart that switches it back on.
void Character::ApplyDeliveryPhysics() {
    if (!isPlayer) return;
    if (characterRigBody) characterRigBody->SetIsKinematic(true);
    if (characterTrigger) characterTrigger->SetEnabled(false);
    if (characterCollider) characterCollider->SetEnabled(false);
    if (characterMovement) characterMovement->SetEnabled(false);
    if (MovementSystem) MovementSystem->SetEnabled(false);
}

void Character::ApplyFreePhysics() {
    if (!isPlayer) return;
    // The result depends on IsMine, so it has to be current before this runs. The owner simulates
    // the body, with collider and movement on; other clients keep only the trigger enabled.
    if (characterRigBody) characterRigBody->SetIsKinematic(!IsMine);
    if (characterTrigger) characterTrigger->SetEnabled(true);
    if (characterCollider) characterCollider->SetEnabled(IsMine);
    if (characterMovement) characterMovement->SetEnabled(IsMine);
    if (MovementSystem) MovementSystem->SetEnabled(IsMine);
}
