#pragma once

#include <deque>
#include <vector>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/rooms/WireValue.h"

class MapBuilding;
class SceneObject;
class UIImage;

// The shrinking battle zone, run by every client on its own clock. The zone
// object (its position the centre, its local scale x times 40 the radius)
// moves and shrinks onto the next target of a queue during each transition
// phase. From the battle start every client hurts the live characters it
// owns that stand outside, once per tick.
class BattleRoyalZoneManager : public Component {
public:
    static PerClient<Ref<BattleRoyalZoneManager>> Instance;

    // Metres of radius per unit of a zone object's local scale x.
    static constexpr float RADIUS_PER_SCALE = 40;
    static constexpr size_t ZONE_ANGLES_COUNT = 5;

    SceneObject* CurrentZone() const { return currentZone_.Get(); }
    SceneObject* NextZone() const { return nextZone_.Get(); }
    const std::vector<Ref<MapBuilding>>& BuildingsInZone() const { return buildingsInZone_; }
    const std::vector<Ref<SceneObject>>& KeyPointsInZone() const { return keyPointsInZone_; }

    // Tuning values (the scene builder fills them from data/match.json).
    Ref<SceneObject> battleZone;
    std::vector<Ref<SceneObject>> battleZones;
    Ref<UIImage> outZoneEffect;
    Ref<SceneObject> outZoneTitle;
    float damageBase = 2;
    float damageAdding = 3;

    // The five angles of "gmBz"; nothing in the match uses them further.
    std::vector<float> battleZonesAngles;

    // Five angles for a new room's "gmBz" (the room options make them).
    static std::vector<float> GenerateBattleZonesAngles();

    bool IsInCurrentZone(const Vector3& position) const { return IsInZone(currentZone_.Get(), position); }
    bool IsInNextZone(const Vector3& position) const { return IsInZone(nextZone_.Get(), position); }
    Vector3 GetRandomPositionInCurrentZone() const { return RandomPositionIn(currentZone_.Get()); }
    Vector3 GetRandomPositionInNextZone() const { return RandomPositionIn(nextZone_.Get()); }

    // Damage each tick deals now.
    float Damage() const { return damage_; }
    bool IsTransit() const { return isTransit_; }
    bool IsDamageLocalPlayer() const { return isDamageLocalPlayer_; }
    // One zone damage tick now; from the battle start a physics step runs one each second.
    void DamageTick();

    // Where a transition stands at game time `now`: 0 at its start, 1 at its end and
    // after; a transition of no length (or a bad one) is at its end at once.
    static float TransitProgress(double now, double start, double length);
    // "gmBz" as the room holds it: five finite floats, or nothing.
    static bool ReadZoneAngles(const WireValue* value, std::vector<float>& angles);

    static PerClient<Event<>> EventSelectNextZone;
    static PerClient<Event<>> EventStartTransitZone;
    static PerClient<Event<>> EVentEndTransitZone;

private:
    void OnCreate() override;
    void OnBegin() override;
    void OnPhysicsStep() override;
    void OnDestruction() override;

    void ReadAngles();
    void GatherInZone();
    void OnStartDelivery();
    void OnStartBattle();
    void OnStartStay();
    void OnStartTransition(double start, double end);
    void OnEndTransition();
    void MoveZone(float t);
    void FadeOverlay();
    static bool IsInZone(const SceneObject* zone, const Vector3& position);
    static Vector3 RandomPositionIn(const SceneObject* zone);

    Ref<SceneObject> currentZone_;
    Ref<SceneObject> nextZone_;
    std::vector<Ref<MapBuilding>> buildingsInZone_;
    std::vector<Ref<SceneObject>> keyPointsInZone_;

    std::deque<Ref<SceneObject>> nextZonesQueeu_;
    bool isTransit_ = false;
    double transitTime_ = 0;
    double transitStartTime_ = 0;
    double transitEndTime_ = 0;
    Vector3 transitStartPosition_{0};
    Vector3 transitEndPosition_{0};
    Vector3 transitStartScale_{1};
    Vector3 transitEndScale_{1};
    float damage_ = 0;
    bool isStartBattle_ = false;
    bool isDamageLocalPlayer_ = false;
    double damageCharactersPause_ = 1.0;
    double damageCharactersNextTime_ = 0;
    Subscriptions subscriptions_;
};
