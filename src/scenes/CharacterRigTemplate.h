#pragma once

#include <vector>

#include "platform/engine/Object.h"

class Animator;
class Character;
class CharacterView;
class SceneObject;

// The body a character template builds under its model: an animator rig of
// bones (hips, two spine bones, neck, head, arms, legs), the held-item models
// in the right hand (one per item kind, hidden) and a hit box on each body
// part's bone, a trigger on the hit-box layer that follows the bone.
class CharacterRigTemplate {
public:
    static constexpr const char* SPINE_BONE = "Spine";
    static constexpr const char* CHEST_BONE = "Chest";
    static constexpr const char* HAND_BONE = "RightHand";

    // Builds the rig under `model` (an animator on it) for a body `height` metres tall, and
    // gives `view` one held-item model per item kind. Returns the animator.
    static Animator* BuildRig(SceneObject& model, float height, CharacterView& view);
    // Adds the hit boxes to the rig's bones, for `character`. Call after the template
    // has set its layers: the hit boxes go on layer 16, which this client's collision
    // matrix makes touch no layer, so they are found only by casts and never push.
    static void BuildHitBoxes(SceneObject& model, float height, Character& character);
};
