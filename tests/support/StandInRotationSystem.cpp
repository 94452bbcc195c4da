/*
 * Gives a character a two-part aim rig, made in OnCreate, which must run before Rotate since that
 * uses both transforms unchecked.
 */
#include "support/StandInRotationSystem.h"

#include "character/Character.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

void StandInRotationSystem::InstallOn(Character& character) {
    if (character.RotationSystem) return;
    character.RotationSystem.Set(character.Owner().Add<StandInRotationSystem>());
}

void StandInRotationSystem::OnCreate() {
    SceneObject* body = Owner().GetScene().CreateObject("Body", &GetTransform());
    // Parented to the body, so the spine follows its turns.
    SceneObject* spine = Owner().GetScene().CreateObject("Spine", &body->GetTransform());
    body_ = &body->GetTransform();
    spine_ = &spine->GetTransform();
}

void StandInRotationSystem::Rotate(const Vector2& inputValue) {
    // Input (10, 5) turns the body by 10 and pitches the spine by -5.
    body_->Rotate(Vector3(0, inputValue.x, 0));
    spine_->Rotate(Vector3(-inputValue.y, 0, 0));
}
