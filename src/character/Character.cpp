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

namespace {
constexpr float OWNER_BLEED_OUT_TIME = 30.0f;
constexpr float MIRROR_BLEED_OUT_TIME = 29.5f;
constexpr float REVIVE_HEALTH_SHARE = 0.2f;
}  // namespace

WireArray Character::GenerateInstantiationData(const std::string& nickname, int skinId, int parachuteId, int teamId) {
    return WireArray{nickname, int32_t{skinId}, int32_t{parachuteId}, int32_t{teamId}};
}

WireArray Character::GenerateInstantiationData(const std::string& nickname, int skinId, int parachuteId, int teamId,
                                               const std::vector<int32_t>& startItems) {
    WireArray data = GenerateInstantiationData(nickname, skinId, parachuteId, teamId);
    data.emplace_back(startItems);
    return data;
}

int Character::ViewId() const { return view_ ? view_->ViewId() : 0; }

bool Character::OwnsCharacter() const { return !view_ || view_->IsMine(); }

void Character::OnCreate() {
    view_ = Get<NetworkView>();
    ReadInstantiationData();

    MovementSystem.Find(Owner());
    RotationSystem.Find(Owner());
    ActionsSystem.Find(Owner());
    BattleSystem.Find(Owner());
    InventorySystem = Get<CharacterInventorySystem>();

    if (NetworkView* view = view_.Get()) {
        view->Register(CHANGE_HEALTH_CALL, this, &Character::OnChangeHealthNetwork);
        view->Register(KNOCK_DOWN_CALL, this, &Character::OnKnockDownNetwork);
        view->Register(CATCH_UP_CALL, this, &Character::OnCatchUpNetwork);
        view->Register(DIE_CALL, this, &Character::OnDieNetwork);
    }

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
        TeamId = Random::Range(0, 9999);
        return;
    }
    // The data comes from another client: each element is checked and a bad one keeps its default.
    const WireArray& data = view->InstantiationData();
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
    auto readInt = [&](size_t index, const char* what, int count, int& target) {
        if (data.size() <= index) return;
        const int32_t* value = data[index].Get<int32_t>();
        if (!value) {
            Log::Warning("Character::OnCreate - view {}: the {} is not an int", view->ViewId(), what);
            return;
        }
        if (count >= 0 && (*value < 0 || *value >= count)) {
            Log::Warning("Character::OnCreate - view {}: {} {} is outside 0..{}; {} 0 is used", view->ViewId(), what, *value,
                         count - 1, what);
            return;
        }
        target = *value;
    };
    readInt(1, "skin", characterView ? characterView->GetSkinsCount() : -1, SkinId);
    readInt(2, "parachute", parachuteView ? parachuteView->GetSkinsCount() : -1, ParachuteId);
    readInt(3, "team", -1, TeamId);
}

void Character::OnBegin() {
    ICharacterMatch* match = Match->Get();
    IsLocalPlayer = match && match->LocalPlayer() == this;
    IsMine = OwnsCharacter();
    ApplyFreePhysics();
    if (!isAiAgent) SetShown(characterInvite, true);
    if (characterView) characterView->SetSkin(SkinId);
    EventSpawn->Raise(this);
}

void Character::OnDestruction() { subscriptions_.Clear(); }

void Character::OnPhysicsStep() {
    // Ownership taken over (a leaver's character passes to the master): apply the current state's physics once.
    if (IsMine || !OwnsCharacter()) return;
    IsMine = true;
    if (IsDelivery)
        ApplyDeliveryPhysics();
    else
        ApplyFreePhysics();
    if (!IsLive || IsKnockedDown) ApplyDeadPhysics();
}

float Character::ApplyHealthChange(float value, int attackerId, DamageType damageType) {
    ICharacterMatch* match = Match->Get();
    if (match && !match->HealthChangesCount()) value = 0;
    float old = HealthCurrent;
    HealthCurrent = std::clamp(HealthCurrent + value, 0.0f, HealthMaximum);
    EventChangeHealth->Raise(this, attackerId, HealthCurrent - old, damageType);
    return value;
}

void Character::ChangeHealth(float value, int otherCharacterViewId, DamageType damageType) {
    if (!std::isfinite(value)) {
        Log::Warning("Character::ChangeHealth - refused a non-finite value for {}", Name);
        return;
    }
    if (!IsLive || IsKnockedDown) return;
    value = ApplyHealthChange(value, otherCharacterViewId, damageType);
    if (RoomClient::InRoom() && view_)
        view_->Call(CHANGE_HEALTH_CALL, ToOthers, otherCharacterViewId, value);
    DecideAtZeroHealth(otherCharacterViewId, damageType);
}

void Character::DecideAtZeroHealth(int attackerId, DamageType damageType) {
    if (HealthCurrent > 0) return;
    if (StandingTeammates() > 0) {
        IsKnockedDown = true;
        if (OwnsCharacter()) KnockDown(attackerId, damageType);
    } else {
        IsLive = false;
        if (OwnsCharacter()) Die(attackerId, damageType);
    }
}

size_t Character::StandingTeammates() const {
    ICharacterMatch* match = Match->Get();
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
    StopAllRoutines();
    if (!isAiAgent) SetShown(characterInvite, false);
    // Leaving a car comes with the car seats.
    SetShown(characterChatUp, InLocalPlayersTeam());
    ApplyDeadPhysics();
    EventKnockDown->Raise(this, otherCharacterPhViewId, damageType);
    if (RoomClient::InRoom() && view_) view_->Call(KNOCK_DOWN_CALL, ToOthers, otherCharacterPhViewId);
    StartRoutine(BleedOut(OWNER_BLEED_OUT_TIME, otherCharacterPhViewId, damageType));
}

Routine Character::BleedOut(float time, int attackerId, DamageType damageType) {
    const double end = Time::GameTime() + time;
    while (true) {
        double now = Time::GameTime();
        if (!(now < end) || !IsLive) {
            DieProgress = 1;
            // The owner's routine decides the death; the copies' routines only drive the progress.
            if (OwnsCharacter() && !deathDecided_) Die(attackerId, damageType);
            co_return;
        }
        DieProgress = static_cast<float>((end - now) / time);
        co_await NextPhysicsStep{};
    }
}

void Character::CatchUp(int otherCharacterPhViewId) {
    if (!IsLive) return;
    ApplyCatchUp(otherCharacterPhViewId);
    if (RoomClient::InRoom() && view_) view_->Call(CATCH_UP_CALL, ToOthers, otherCharacterPhViewId);
    StopAllRoutines();
}

void Character::ApplyCatchUp(int reviverId) {
    IsKnockedDown = false;
    ownerKnockDown_ = false;
    HealthCurrent = REVIVE_HEALTH_SHARE * HealthMaximum;
    SetShown(characterChatUp, false);
    ApplyLivePhysics();
    EventCatchUp->Raise(this, reviverId);
}

void Character::MarkDead() {
    IsLive = false;
    deathDecided_ = true;
    StopAllRoutines();
    if (!isAiAgent) SetShown(characterInvite, false);
    SetShown(characterChatUp, false);
    ApplyDeadPhysics();
}

void Character::Die(int otherCharacterViewId, DamageType damageType) {
    if (deathDecided_) return;
    MarkDead();
    EventDie->Raise(this, otherCharacterViewId, damageType);
    if (RoomClient::InRoom() && view_) view_->Call(DIE_CALL, ToOthers, otherCharacterViewId);
}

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
    if (!characterView || characterView->GetSkinsCount() == 0) return;
    SkinId = Random::Range(0, characterView->GetSkinsCount());
    characterView->SetSkin(SkinId);
}

void Character::ToolsAddHealth() { ChangeHealth(75, 0, DamageType::Medical); }

// Remote calls. Every value is checked before use; a bad call is dropped with a log line.

bool Character::CheckAttackerId(const char* call, int attackerId, bool mustNameAView) const {
    if (attackerId == 0 || attackerId == ZoneDamageViewId) return true;
    bool plausible = attackerId > 0 && attackerId / VIEW_IDS_PER_ACTOR <= MAX_ACTOR_NUMBER;
    if (plausible && (!mustNameAView || RoomClient::FindView(attackerId))) return true;
    Log::Warning("Character::{} - dropped for {} (view {}): attacker {} names no character", call, Name, ViewId(), attackerId);
    return false;
}

bool Character::CheckFromOwner(const char* call, const CallInfo& info) const {
    if (info.SentByOwner) return true;
    Log::Warning("Character::{} - dropped for {} (view {}): actor {} does not own it", call, Name, ViewId(), info.SenderActor);
    return false;
}

void Character::OnChangeHealthNetwork(const CallInfo&, int attackerId, float value) {
    if (!CheckAttackerId("OnChangeHealthNetwork", attackerId, true)) return;
    if (!IsLive || IsKnockedDown) return;
    ApplyHealthChange(value, attackerId, DamageType::Weapon);
    DecideAtZeroHealth(attackerId, DamageType::Weapon);
}

void Character::OnKnockDownNetwork(const CallInfo& info, int attackerId) {
    if (!CheckFromOwner("OnKnockDownNetwork", info) || !CheckAttackerId("OnKnockDownNetwork", attackerId, false)) return;
    if (deathDecided_) return;
    // The owner decides: a copy that marked itself not live at zero health follows its knock-down.
    IsLive = true;
    IsKnockedDown = true;
    ownerKnockDown_ = true;
    HealthCurrent = 0;
    SetShown(characterChatUp, InLocalPlayersTeam());
    StopAllRoutines();
    if (!isAiAgent) SetShown(characterInvite, false);
    ApplyDeadPhysics();
    EventKnockDown->Raise(this, attackerId, DamageType::Weapon);
    StartRoutine(BleedOut(MIRROR_BLEED_OUT_TIME, attackerId, DamageType::Weapon));
}

void Character::OnCatchUpNetwork(const CallInfo&, int reviverId) {
    if (!CheckAttackerId("OnCatchUpNetwork", reviverId, true)) return;
    if (deathDecided_) return;
    // The owner's "not live" is final; a copy's own mark waits for the owner's word.
    if (!IsLive) {
        if (OwnsCharacter()) return;
        IsLive = true;
    }
    ApplyCatchUp(reviverId);
    StopAllRoutines();
}

void Character::OnDieNetwork(const CallInfo& info, int attackerId) {
    if (!CheckFromOwner("OnDieNetwork", info) || !CheckAttackerId("OnDieNetwork", attackerId, false)) return;
    if (deathDecided_) return;
    Log::Info("{}:: Die", Name);
    // A copy's own knock-down mark gives way to what the owner decided.
    IsKnockedDown = ownerKnockDown_;
    HealthCurrent = 0;
    MarkDead();
    EventDie->Raise(this, attackerId, DamageType::Weapon);
}

void Character::OnCharacterDieOrKnock(Character*) {
    if (IsKnockedDown && StandingTeammates() == 0) IsLive = false;
}

void Character::OnCharacterChangeTeam(Character* character, int newTeamId) {
    if (character != this && newTeamId == TeamId) SetShown(characterInvite, false);
}

// Physics of the states. Owner and other refer to the client that runs the step.

void Character::SetShown(const Ref<SceneObject>& object, bool shown) {
    if (SceneObject* o = object.Get()) o->SetActive(shown);
}

void Character::ApplyLivePhysics() {
    if (!isPlayer) return;
    Owner().SetLayer(livePhysLayer);
    if (!IsMine && characterRigBody) characterRigBody->SetIsKinematic(true);
}

void Character::ApplyDeadPhysics() {
    Owner().SetLayer(deadPhysLayer);
    if (isPlayer && !IsMine && characterRigBody) characterRigBody->SetIsKinematic(true);
}

void Character::ApplyDeliveryPhysics() {
    if (!isPlayer) return;
    if (characterRigBody) characterRigBody->SetIsKinematic(true);
    if (characterTrigger) characterTrigger->SetEnabled(false);
    if (characterCollider) characterCollider->SetEnabled(false);
    if (MovementSystem) MovementSystem->SetEnabled(false);
}

void Character::ApplyFreePhysics() {
    if (!isPlayer) return;
    if (characterRigBody) characterRigBody->SetIsKinematic(!IsMine);
    if (characterTrigger) characterTrigger->SetEnabled(true);
    if (characterCollider) characterCollider->SetEnabled(IsMine);
    if (MovementSystem) MovementSystem->SetEnabled(IsMine);
}
