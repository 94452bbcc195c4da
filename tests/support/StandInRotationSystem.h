#pragma once

#include "character/ICharacterRotationSystem.h"
#include "platform/engine/Component.h"

class Character;
class Transform;

// A stand-in for a character's aim in tests: a body child that turns about
// the vertical axis and a spine under it that pitches, turned directly by the look input.
class StandInRotationSystem : public Component, public ICharacterRotationSystem {
public:
    // Adds a stand-in to `character` unless it has a rotation system already.
    static void InstallOn(Character& character);

    Transform* BodyTransform() const override { return body_; }
    Transform* SpineTransform() const override { return spine_; }
    // Turns the body by x and tilts the spine up by y, in degrees, at once.
    void Rotate(const Vector2& inputValue) override;

private:
    void OnCreate() override;

    Transform* body_ = nullptr;
    Transform* spine_ = nullptr;
};
