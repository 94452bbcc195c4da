/*
 * Keeps the zone in step with the game manager's phase events, while the physics step does the
 * continuous work of moving, damaging and fading. A stay phase takes the next target from the
 * queue, the transition's start records both ends of the move, each step interpolates between
 * them, and the transition's end settles the zone on its target and raises the damage. A stay has
 * to precede its transition, because a transition heads for whatever target was selected last.
 */
#include "match/BattleRoyalZoneManager.h"

#include <cmath>

#include "character/Character.h"
#include "character/ZoneDamageViewId.h"
#include "match/BattleRoyalGameManager.h"
#include "match/GameCharacterManager.h"
#include "match/MapBuilding.h"
#include "menu/GameRoomOptions.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"
#include "platform/ui/UIImage.h"

PerClient<Ref<BattleRoyalZoneManager>> BattleRoyalZoneManager::Instance;
PerClient<Event<>> BattleRoyalZoneManager::EventSelectNextZone;
PerClient<Event<>> BattleRoyalZoneManager::EventStartTransitZone;
PerClient<Event<>> BattleRoyalZoneManager::EVentEndTransitZone;

namespace {
using M = BattleRoyalGameManager;

// The room system's lists of the map's buildings and key points; it comes later, so both are empty.
std::vector<Ref<MapBuilding>> RoomMapBuildings() { return {}; }
std::vector<Ref<SceneObject>> RoomMapKeyPoints() { return {}; }
}  // namespace

std::vector<float> BattleRoyalZoneManager::GenerateBattleZonesAngles() { return GameRoomOptions::GenerateBattleZonesAngles(); }

void BattleRoyalZoneManager::OnCreate() {
    *Instance = Ref<BattleRoyalZoneManager>(this);
    for (const Ref<SceneObject>& target : battleZones) nextZonesQueeu_.push_back(target);
    // This one object is the zone for the whole match: it takes on the place and scale of each
    // target and is never swapped for one. Until the first stay phase it also serves as the next
    // zone.
    currentZone_ = battleZone;
    nextZone_ = battleZone;
    damage_ = damageBase;
    subscriptions_ += M::EventStartDeliveryPhase->Subscribe([this](double, double) { OnStartDelivery(); });
    subscriptions_ += M::EventStartBattle->Subscribe([this] { OnStartBattle(); });
    subscriptions_ += M::EventStartZoneStayPhase->Subscribe([this](double, double) { OnStartStay(); });
    subscriptions_ += M::EventStartZoneTransitionPhase->Subscribe([this](double start, double end) { OnStartTransition(start, end); });
    subscriptions_ += M::EventEndZoneTransitionPhase->Subscribe([this](double) { OnEndTransition(); });
    subscriptions_ += RoomClient::EventRoomPropertiesChanged->Subscribe([this](const WireTable&) { ReadAngles(); });
}

// The handlers capture this, so they must not outlive the component.
void BattleRoyalZoneManager::OnDestruction() { subscriptions_.Clear(); }

void BattleRoyalZoneManager::OnBegin() {
    ReadAngles();
    // Gathered even when the angles are missing: the buildings do not depend on them.
    GatherInZone();
}

bool BattleRoyalZoneManager::ReadZoneAngles(const WireValue* value, std::vector<float>& angles) {
    const std::vector<float>* read = value ? value->Get<std::vector<float>>() : nullptr;
    if (!read || read->size() != ZONE_ANGLES_COUNT) return false;
    for (float angle : *read)
        if (!std::isfinite(angle)) return false;
    // Written only after the count and every value passed, so a failed read leaves the caller's
    // previous angles as they were.
    angles = *read;
    return true;
}

void BattleRoyalZoneManager::ReadAngles() {
    if (!RoomClient::InRoom()) {
        battleZonesAngles = GenerateBattleZonesAngles();
        return;
    }
    // Another client's property: anything but five finite floats counts as missing.
    const WireTable& properties = RoomClient::CurrentRoom()->Options.Properties;
    auto found = properties.find(GameRoomOptions::ZONE_ANGLES_KEY);
    if (!ReadZoneAngles(found == properties.end() ? nullptr : &found->second, battleZonesAngles))
        Log::Error("BattleZoneManager:CustomRoomPropertiesException");
}

// Both lists are snapshots, taken at the start and after each transition. While the zone moves
// they still describe where it stood before.
void BattleRoyalZoneManager::GatherInZone() {
    buildingsInZone_.clear();
    for (const Ref<MapBuilding>& building : RoomMapBuildings())
        if (building && IsInCurrentZone(building->GetTransform().Position())) buildingsInZone_.push_back(building);
    keyPointsInZone_.clear();
    for (const Ref<SceneObject>& point : RoomMapKeyPoints())
        if (point && IsInCurrentZone(point->GetTransform().Position())) keyPointsInZone_.push_back(point);
}

bool BattleRoyalZoneManager::IsInZone(const SceneObject* zone, const Vector3& position) {
    if (!zone) return false;
    // A local scale x of 5 gives a radius of 200 m. The other scale axes play no part.
    float radius = zone->GetTransform().LocalScale().x * RADIUS_PER_SCALE;
    return Math::Distance(position, zone->GetTransform().Position()) < radius;
}

// Only x and z of the random point are used; the result lies at height 0 whatever the zone's own
// height. Without a zone the result is the origin.
Vector3 BattleRoyalZoneManager::RandomPositionIn(const SceneObject* zone) {
    if (!zone) return Vector3(0);
    Vector3 point = Random::InsideUnitSphere();
    float radius = zone->GetTransform().LocalScale().x * RADIUS_PER_SCALE;
    Vector3 centre = zone->GetTransform().Position();
    return Vector3(point.x * radius + centre.x, 0, point.z * radius + centre.z);
}

float BattleRoyalZoneManager::TransitProgress(double now, double start, double length) {
    // Written as !(length > 0) so that NaN is caught along with zero and negative lengths. With
    // start 100 and length 40, time 110 gives 0.25, time 90 gives 0 and time 150 gives 1.
    if (!(length > 0) || !std::isfinite(length) || !std::isfinite(now - start)) return 1;
    return static_cast<float>(std::clamp((now - start) / length, 0.0, 1.0));
}

void BattleRoyalZoneManager::OnStartDelivery() {
    if (currentZone_) currentZone_->SetActive(true);
}

void BattleRoyalZoneManager::OnStartBattle() {
    isStartBattle_ = true;
    // Due at once, so the first damage tick falls on the next physics step rather than a second
    // later.
    damageCharactersNextTime_ = Time::GameTime();
}

void BattleRoyalZoneManager::OnStartStay() {
    // With the queue used up the last target stays selected and no selection event is raised.
    if (nextZonesQueeu_.empty()) return;
    nextZone_ = nextZonesQueeu_.front();
    nextZonesQueeu_.pop_front();
    EventSelectNextZone->Raise();
}

void BattleRoyalZoneManager::OnStartTransition(double start, double end) {
    SceneObject* current = currentZone_.Get();
    SceneObject* next = nextZone_.Get();
    // Leaves isTransit_ false and raises no start event, but the end handler still adds damage and
    // raises its own event.
    if (!current || !next) return;
    isTransit_ = true;
    transitTime_ = end - start;
    transitStartTime_ = start;
    transitEndTime_ = end;
    // Both ends are copied here because the zone object itself moves; interpolating from its
    // current place would compound the progress at every step.
    transitStartPosition_ = current->GetTransform().Position();
    transitEndPosition_ = next->GetTransform().Position();
    transitStartScale_ = current->GetTransform().LocalScale();
    transitEndScale_ = next->GetTransform().LossyScale();
    EventStartTransitZone->Raise();
}

void BattleRoyalZoneManager::MoveZone(float t) {
    Transform& zone = currentZone_->GetTransform();
    zone.SetLocalScale(transitStartScale_ + (transitEndScale_ - transitStartScale_) * t);
    zone.SetPosition(transitStartPosition_ + (transitEndPosition_ - transitStartPosition_) * t);
}

void BattleRoyalZoneManager::OnEndTransition() {
    isTransit_ = false;
    SceneObject* current = currentZone_.Get();
    SceneObject* next = nextZone_.Get();
    if (current && next) {
        // The last physics step may fall short of progress 1, so the target's values are set
        // outright. This must come before GatherInZone, which reads the zone's new place.
        current->GetTransform().SetLocalScale(next->GetTransform().LossyScale());
        current->GetTransform().SetPosition(next->GetTransform().Position());
    }
    // With the defaults 2 and 3, ticks deal 2 before the first transition ends, then 5, then 8.
    damage_ += damageAdding;
    GatherInZone();
    EVentEndTransitZone->Raise();
}

void BattleRoyalZoneManager::OnPhysicsStep() {
    // Moved before the damage check, so a tick in the same step measures against the zone's new
    // place.
    if (isTransit_ && currentZone_) MoveZone(TransitProgress(Time::GameTime(), transitStartTime_, transitTime_));
    if (isStartBattle_ && Time::GameTime() >= damageCharactersNextTime_) {
        // Counted from now, not from the missed due time, so a long stall leads to one tick and
        // not a burst of them.
        damageCharactersNextTime_ = Time::GameTime() + damageCharactersPause_;
        DamageTick();
    }
    FadeOverlay();
}

void BattleRoyalZoneManager::DamageTick() {
    SceneObject* zone = currentZone_.Get();
    GameCharacterManager* registry = GameCharacterManager::Instance->Get();
    if (!zone || !registry) return;
    Vector3 centre = zone->GetTransform().Position();
    float radius = zone->GetTransform().LocalScale().x * RADIUS_PER_SCALE;
    Character* local = registry->SceneLocalPlayerCharacter.Get();
    auto outside = [&](const Character& c) {
        // Height counts too, so the zone acts as a sphere. At radius 200 an offset of (120, 50,
        // 160) is outside: 42500 is more than 40000.
        Vector3 offset = c.GetTransform().Position() - centre;
        return glm::dot(offset, offset) > radius * radius;
    };
    bool localHurt = false;
    if (!RoomClient::InRoom()) {
        if (local && outside(*local)) {
            local->ChangeHealth(-damage_, ZoneDamageViewId, Character::DamageType::BattleZone);
            localHurt = true;
        }
    } else {
        // Each client hurts only the characters it owns; the copies elsewhere mirror the owner's change.
        // By index: a death raised by one change may add to the registry's lists.
        const GameCharacterManager::List& characters = registry->SceneCharacters;
        for (size_t i = 0; i < characters.size(); ++i) {
            Character* c = characters[i].Get();
            if (!c || !c->Owner().IsActiveInTree() || !c->IsLive || c->IsKnockedDown || !outside(*c)) continue;
            NetworkView* view = c->Get<NetworkView>();
            // A character without a view counts as this client's own.
            if (view && !view->IsMine()) continue;
            c->ChangeHealth(-damage_, ZoneDamageViewId, Character::DamageType::BattleZone);
            if (c == local) localHurt = true;
        }
    }
    // The title is touched only when the state changes. The flag holds between ticks, and
    // FadeOverlay reads it on every physics step.
    if (localHurt != isDamageLocalPlayer_) {
        isDamageLocalPlayer_ = localHurt;
        if (outZoneTitle) outZoneTitle->SetActive(localHurt);
    }
}

void BattleRoyalZoneManager::FadeOverlay() {
    UIImage* overlay = outZoneEffect.Get();
    if (!overlay) return;
    // Alpha changes by the step's length in seconds, so a full fade takes one second: 50 steps if
    // a step is 0.02 s.
    float step = Time::PhysicsStepLength();
    overlay->SetAlpha(Math::Clamp01(overlay->Alpha() + (isDamageLocalPlayer_ ? step : -step)));
}
