#include "scenes/CharacterRigTemplate.h"

#include <string>

#include "character/Character.h"
#include "character/CharacterView.h"
#include "character/combat/CharacterHitBox.h"
#include "character/items/ItemId.h"
#include "platform/animation/Animator.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/LayerMask.h"
#include "platform/physics/Physics.h"
#include "platform/physics/SphereCollider.h"

namespace {
using HitBoxType = CharacterHitBox::CharacterHitBoxType;

// The rig of a body 1 m tall: each bone's parent and its local offset from it.
struct BoneSpec {
    const char* Name;
    const char* Parent;
    Vector3 Offset;
};
constexpr BoneSpec BONES[] = {
    {"Hips", nullptr, {0, 0.53f, 0}},
    {"Spine", "Hips", {0, 0.06f, 0}},
    {"Chest", "Spine", {0, 0.14f, 0}},
    {"Neck", "Chest", {0, 0.12f, 0}},
    {"Head", "Neck", {0, 0.05f, 0}},
    {"LeftArm", "Chest", {-0.2f, 0.1f, 0}},
    {"LeftForeArm", "LeftArm", {0, -0.17f, 0}},
    {"LeftHand", "LeftForeArm", {0, -0.15f, 0}},
    {"RightArm", "Chest", {0.2f, 0.1f, 0}},
    {"RightForeArm", "RightArm", {0, -0.17f, 0}},
    {"RightHand", "RightForeArm", {0, -0.15f, 0}},
    {"LeftUpLeg", "Hips", {-0.06f, -0.03f, 0}},
    {"LeftLeg", "LeftUpLeg", {0, -0.25f, 0}},
    {"RightUpLeg", "Hips", {0.06f, -0.03f, 0}},
    {"RightLeg", "RightUpLeg", {0, -0.25f, 0}},
};

// A hit box on a bone of a body 1 m tall: a sphere (length 0) or a capsule hanging down its bone.
// One per limb and one for the trunk: every hit box is a collider the physics world follows each step.
struct HitBoxSpec {
    const char* Bone;
    HitBoxType Type;
    float Radius;
    float Length;
    Vector3 Center;
};
constexpr HitBoxSpec HIT_BOXES[] = {
    {"Head", HitBoxType::Head, 0.065f, 0, {0, 0.06f, 0}},
    {"Spine", HitBoxType::Body, 0.12f, 0.34f, {0, 0.15f, 0}},
    {"LeftArm", HitBoxType::Arms, 0.04f, 0.36f, {0, -0.16f, 0}},
    {"RightArm", HitBoxType::Arms, 0.04f, 0.36f, {0, -0.16f, 0}},
    {"LeftUpLeg", HitBoxType::Legs, 0.06f, 0.52f, {0, -0.24f, 0}},
    {"RightUpLeg", HitBoxType::Legs, 0.06f, 0.52f, {0, -0.24f, 0}},
};
}  // namespace
Animator* CharacterRigTemplate::BuildRig(SceneObject& model, float height, CharacterView& view) {
    Scene& scene = model.GetScene();
    auto* animator = model.Add<Animator>();
    // The bones hang straight under the model: every level of depth is paid for by each hit box each step.
    for (const BoneSpec& spec : BONES) {
        Transform* parent = spec.Parent ? model.GetTransform().FindDeep(spec.Parent) : &model.GetTransform();
        SceneObject* bone = scene.CreateObject(spec.Name, parent);
        bone->GetTransform().SetLocalPosition(spec.Offset * height);
        animator->AddBone(bone->GetTransform());
    }
    Transform* hand = model.GetTransform().FindDeep(HAND_BONE);
    for (int id = 0; id < ITEM_ID_COUNT; ++id) {
        SceneObject* item = scene.CreateObject("Item" + std::to_string(id), hand);
        item->SetActive(false);
        view.items.emplace_back(item);
    }
    return animator;
}

void CharacterRigTemplate::BuildHitBoxes(SceneObject& model, float height, Character& character) {
    const int layer = CharacterHitBox::LayerCharacterHitBox;
    for (int other = 0; other < LayerMask::LAYER_COUNT; ++other) Physics::SetLayersIgnored(layer, other);
    for (const HitBoxSpec& spec : HIT_BOXES) {
        Transform* bone = model.GetTransform().FindDeep(spec.Bone);
        if (!bone) continue;
        SceneObject* object = model.GetScene().CreateObject(std::string("HitBox") + spec.Bone, bone);
        object->SetLayer(layer);
        if (spec.Length == 0) {
            auto* sphere = object->Add<SphereCollider>();
            sphere->SetIsTrigger(true);
            sphere->SetRadius(spec.Radius * height);
            sphere->SetCenter(spec.Center * height);
        } else {
            auto* capsule = object->Add<CapsuleCollider>();
            capsule->SetIsTrigger(true);
            capsule->SetRadius(spec.Radius * height);
            capsule->SetHeight(spec.Length * height);
            capsule->SetCenter(spec.Center * height);
        }
        auto* hitBox = object->Add<CharacterHitBox>();
        hitBox->character = &character;
        hitBox->type = spec.Type;
    }
}
