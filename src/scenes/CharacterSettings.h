#pragma once

#include <vector>

#include "platform/engine/DataFile.h"

// data/character.json: the player character template.
struct CharacterSettings {
    float Mass = 70;
    float BodyRadius = 0.35f;
    float BodyHeight = 1.8f;
    float TriggerRadius = 0.5f;
    float TriggerHeight = 1.9f;
    // Locomotion (m/s) and the height of the spine's pitch pivot (m).
    float WalkSpeed = 2.5f;
    float RunSpeed = 5;
    float SpineHeight = 1.35f;
    // The interaction markers (revive, invite, the body's container): trigger spheres this high above the feet.
    float MarkerRadius = 0.5f;
    float MarkerHeight = 0.9f;
    // One model per skin and parachute of the catalogue.
    int SkinCount = 40;
    int ParachuteCount = 8;
    // The player's start list: one item kind per inventory slot (0 = empty); slots 15 and up are quick slots.
    std::vector<int> StartItems = std::vector<int>(20, 0);
    // How the copies on other clients follow the owner: by the rigid body in physics steps, by the transform in frames, or both.
    bool StreamRigidBody = true;
    bool StreamTransform = false;

    static void Describe(DataSchema<CharacterSettings>& s) {
        using C = CharacterSettings;
        s.Field("mass", &C::Mass, 1, 1000, "kilograms of the character's rigid body");
        s.Field("bodyRadius", &C::BodyRadius, 0.05f, 5, "metres of radius of the solid capsule");
        s.Field("bodyHeight", &C::BodyHeight, 0.1f, 10, "metres of height of the solid capsule");
        s.Field("triggerRadius", &C::TriggerRadius, 0.05f, 5, "metres of radius of the trigger capsule around the body");
        s.Field("triggerHeight", &C::TriggerHeight, 0.1f, 10, "metres of height of the trigger capsule");
        s.Field("walkSpeed", &C::WalkSpeed, 0, 50, "metres per second of a walking character");
        s.Field("runSpeed", &C::RunSpeed, 0, 50, "metres per second of a running character");
        s.Field("spineHeight", &C::SpineHeight, 0, 10, "metres above the feet of the spine's pitch pivot");
        s.Field("markerRadius", &C::MarkerRadius, 0.05f, 5, "metres of radius of the revive, invite and body interaction markers");
        s.Field("markerHeight", &C::MarkerHeight, 0, 5, "metres above the feet of the centre of the interaction markers");
        s.Field("skinCount", &C::SkinCount, 1, 256, "character skins the template builds, one model each");
        s.Field("parachuteCount", &C::ParachuteCount, 1, 256, "parachute skins the template builds, one model each");
        s.Field("startItems", &C::StartItems, 0, 29, "the player's start items: one item kind per inventory slot, 0 for none; slots 15 and up are the quick slots")
            .Count(0, 32);
        s.Field("streamRigidBody", &C::StreamRigidBody, "copies take and apply streamed positions through the rigid body, in physics steps");
        s.Field("streamTransform", &C::StreamTransform, "copies take and apply streamed positions through the transform, in frames");
    }
};
