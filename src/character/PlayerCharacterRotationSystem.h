#pragma once

#include <cstdint>

#include "character/ICharacterRotationSystem.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/rooms/WireValue.h"

class Character;
class NetworkView;
class SceneObject;
struct RoomPlayer;

// Turns a player's character to where the player aims: the body about the
// vertical axis (yaw) and the spine pivot about its right axis (pitch), from
// the look input on the owner's client, with a sensitivity that drops while a
// scope is used. After each frame's animation every copy bends the animated
// spine bone by the spine's pitch while a firearm is in hand, so the upper
// body aims where the spine points. Answers a player who joins the room with
// event 19: the character's view id and the yaw of its object.
class PlayerCharacterRotationSystem : public Component, public ICharacterRotationSystem {
public:
    static constexpr uint8_t NEW_PLAYER_SEND_DATA = 19;
    // The pitch sum stops growing past this many degrees either way.
    static constexpr float SPINE_LIMIT = 80;
    static constexpr float DELIVERY_SPINE_ANGLE = 35;
    static constexpr float LEAVE_VEHICLE_SPINE_ANGLE = 10;

    float SensativityNormal = 1;
    float SensativityScopeGeneral = 0.6f;
    float SensativityScopeSniper = 0.3f;
    // The body (yaw), the spine pivot (pitch) and the animated spine bone bent after animation.
    Ref<SceneObject> bodyTransform;
    Ref<SceneObject> spineTransform;
    Ref<SceneObject> SpineBoneTransform;

    Transform* BodyTransform() const override;
    Transform* SpineTransform() const override;

    // The look input of this frame (already scaled by the player's sensitivity setting).
    void Rotate(const Vector2& inputValue) override;

    Vector2 Turning() const { return turning_; }
    // Running sum of the pitch given to the spine, degrees; positive tilts down.
    float SpineAdditionalAngle() const { return spineAdditionalAngle_; }
    // The yaw last received through event 19.
    Quaternion NetworkBodyRotation() const { return networkBodyRotation_; }
    float Sensativity() const { return sensativity_; }

    // The combat system's scope start and end of a character; each acts only for this one.
    void OnUsingScopeStart(Character* c);
    void OnUsingScopeEnd(Character* c);

    // The content of event 19 for a character: [view id, yaw of its object in degrees].
    static WireArray NewPlayerData(int viewId, float yaw);

private:
    void OnCreate() override;
    void OnBegin() override;
    void OnFrame() override;
    void OnLateFrame() override;
    void OnDestruction() override;

    bool TurnsHere() const;
    // A firearm in hand and no revive running.
    bool BendsSpine() const;
    void SetSpinePitch(float degrees);
    void OnPlayerEntered(const RoomPlayer& player);
    void OnEventReceived(uint8_t code, const WireValue& content, int sender);

    Ref<Character> character_;
    Ref<NetworkView> view_;
    Vector2 turning_{0};
    float spineAdditionalAngle_ = 0;
    Quaternion networkBodyRotation_ = Math::Identity();
    float sensativity_ = 1;
    Subscriptions subscriptions_;
};
