#pragma once

#include "character/ICharacterRotationSystem.h"
#include "platform/engine/Component.h"

class Character;
class Transform;

// A stand-in for a character's aim in tests: a body child that turns about
// the vertical axis and a spine under it that pitches.
class StandInRotationSystem : public Component, public ICharacterRotationSystem {
public:
    // Adds a stand-in to `character` unless it has a rotation system already.
    static void InstallOn(Character& character);

    Transform* BodyTransform() const override { return body_; }
    Transform* SpineTransform() const override { return spine_; }

private:
    void OnCreate() override;

    Transform* body_ = nullptr;
    Transform* spine_ = nullptr;
};
