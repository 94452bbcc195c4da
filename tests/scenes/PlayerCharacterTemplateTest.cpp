/*
 * Spawns characters from the registered template without a server and checks what combat relies
 * on: weapons tuned from the data file, trigger hit boxes that follow the bones, and damage scaled
 * by the part hit. The fixture switches to offline mode before a test body runs, and Spawn hands
 * the test a character held in place. Weapons, HitBoxes and PartOf read components from that
 * character, while ShootAt asks the physics world, so a hit box must really be met by a ray. Tests
 * index weapons by item id, so the order of the children under the weapons object matters.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "character/Character.h"
#include "character/CharacterView.h"
#include "character/combat/CharacterHitBox.h"
#include "character/combat/CharacterWeaponBallistic.h"
#include "character/combat/CharacterWeaponMelee.h"
#include "character/combat/CharacterWeaponMultiShot.h"
#include "character/combat/CharacterWeaponSingleShot.h"
#include "character/items/ItemId.h"
#include "platform/animation/Animator.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/LayerMask.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/rooms/RoomClient.h"
#include "scenes/CheckedDataFile.h"
#include "scenes/CharacterWeaponsTemplate.h"
#include "scenes/PlayerCharacterTemplate.h"
#include "scenes/WeaponsSettings.h"
#include "support/TestClient.h"

namespace {
using HitBoxType = CharacterHitBox::CharacterHitBoxType;
constexpr int HIT_BOX_LAYER = 16;

// Offline characters from the shipped template, standing on nothing (the test holds them still).
class PlayerCharacterTemplateTest : public ::testing::Test {
protected:
    // The client member is already built here, because gtest constructs the fixture before it
    // calls SetUp. Registration has to come before the first Spawn, which asks for the template by
    // name.
    void SetUp() override {
        PlayerCharacterTemplate::Register();
        RoomClient::SetOfflineMode(true);
    }
    // The character has no ground under it, so the first step may already move it. Making the body
    // kinematic stops gravity, setting the position again undoes any fall, and the second step
    // runs with the character at exactly `at`.
    Character* Spawn(const Vector3& at) {
        SceneObject* o = RoomClient::Instantiate(PlayerCharacterTemplate::NAME, at, Math::Identity());
        client.Step();
        o->Get<RigidBody>()->SetIsKinematic(true);
        o->GetTransform().SetPosition(at);
        client.Step();
        return o->Get<Character>();
    }
    // The result keeps the order of the children and is empty when the weapons object is missing,
    // so callers check the size before they index it.
    static std::vector<CharacterWeaponV2*> Weapons(Character& c) {
        Transform* all = c.GetTransform().Find(CharacterWeaponsTemplate::WEAPONS_OBJECT);
        std::vector<CharacterWeaponV2*> weapons;
        if (all)
            for (Transform* child : all->Children()) weapons.push_back(child->Owner().Get<CharacterWeaponV2>());
        return weapons;
    }
    static std::vector<CharacterHitBox*> HitBoxes(Character& c) { return c.Owner().GetAllInChildren<CharacterHitBox>(true); }
    // The collider's centre is local, so it is turned by the object's rotation and added to its
    // position; scale is not applied. With no rotation, a part at height 1.6 with a centre of (0,
    // 0.1, 0) gives height 1.7. A part without a capsule must have a sphere.
    static Vector3 HitBoxCenter(const CharacterHitBox& box) {
        const Transform& t = box.GetTransform();
        if (auto* capsule = box.Owner().Get<CapsuleCollider>()) return t.Position() + t.Rotation() * capsule->Center();
        return t.Position() + t.Rotation() * box.Owner().Get<SphereCollider>()->Center();
    }
    // The hit box a ray from 3 m in front of the part's centre meets first, on the hit-box layer only.
    static CharacterHitBox* ShootAt(const CharacterHitBox& part) {
        Vector3 center = HitBoxCenter(part);
        Hit hit;
        // The ray runs along +z for 10 m, so it ends 7 m behind the centre; for a part at z = 10
        // it covers z = 7 to 17. Triggers must be asked for because hit boxes are triggers, and
        // the mask keeps the solid body capsule from stopping the ray.
        if (!Physics::CastRay(center + Vector3(0, 0, -3), Vector3(0, 0, 1), hit, 10, LayerMask::Bit(HIT_BOX_LAYER), Triggers::Hit))
            return nullptr;
        return hit.GetCollider() ? hit.GetCollider()->Owner().Get<CharacterHitBox>() : nullptr;
    }
    // Returns the first match in child order, so for arms and legs, which have several boxes, only
    // one of them is shot at.
    static CharacterHitBox* PartOf(Character& c, HitBoxType type) {
        for (CharacterHitBox* box : HitBoxes(c))
            if (box->type == type) return box;
        return nullptr;
    }
    TestClient client;
};

TEST_F(PlayerCharacterTemplateTest, CarriesOneWeaponPerItemKindTunedFromTheData) {
    WeaponsSettings data = CheckedDataFile::Load<WeaponsSettings>(WeaponsSettings::FILE);
    Character* c = Spawn(Vector3(0, 0, 0));
    std::vector<CharacterWeaponV2*> weapons = Weapons(*c);
    // The sizes are asserted first because the loop below uses the item id as an index into both
    // lists.
    ASSERT_EQ(weapons.size(), static_cast<size_t>(ITEM_ID_COUNT));
    const std::vector<Ref<SceneObject>>& models = c->GetCharacterView()->items;
    ASSERT_EQ(models.size(), static_cast<size_t>(ITEM_ID_COUNT)) << "one held-item model per kind";
    for (int id = 0; id < ITEM_ID_COUNT; ++id) {
        SCOPED_TRACE("kind " + std::to_string(id));
        CharacterWeaponV2* w = weapons[static_cast<size_t>(id)];
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->ItemId(), static_cast<ItemId>(id));
        EXPECT_EQ(w->ItemType(), ExpectedItemType(static_cast<ItemId>(id)));
        EXPECT_FALSE(models[static_cast<size_t>(id)]->IsActive()) << "held models start hidden";
        // A kind is a firearm, a melee weapon or neither, and the data file decides which. The
        // component's class must agree with the list its id is found in.
        if (const FirearmSetting* f = data.FindFirearm(id)) {
            auto* firearm = dynamic_cast<CharacterWeaponFirearm*>(w);
            ASSERT_NE(firearm, nullptr);
            if (f->Kind == "SingleShot") {
                EXPECT_NE(dynamic_cast<CharacterWeaponSingleShot*>(w), nullptr);
            } else if (f->Kind == "MultiShot") {
                EXPECT_EQ(dynamic_cast<CharacterWeaponMultiShot*>(w)->ShootingShellCount(), f->Pellets);
            } else {
                EXPECT_EQ(dynamic_cast<CharacterWeaponBallistic*>(w)->Shell(), f->Shell);
            }
            EXPECT_EQ(firearm->AmmoId(), static_cast<ItemId>(f->AmmoId));
            EXPECT_EQ(firearm->AmmoMaximum(), f->Magazine);
            EXPECT_FLOAT_EQ(firearm->ShootingSpeed(), f->ShotsPerSecond);
            EXPECT_EQ(firearm->shootingSounds.size(), static_cast<size_t>(f->ShotSounds));
            // Taking the weapon must make the model visible through all its parents, so the check
            // covers the tree, while hiding it must switch off the model itself.
            firearm->Take();
            EXPECT_TRUE(models[static_cast<size_t>(id)]->IsActiveInTree()) << "taking it shows its held model";
            firearm->Hide();
            EXPECT_FALSE(models[static_cast<size_t>(id)]->IsActive());
        } else if (const MeleeSetting* m = data.FindMelee(id)) {
            auto* melee = dynamic_cast<CharacterWeaponMelee*>(w);
            ASSERT_NE(melee, nullptr);
            EXPECT_FLOAT_EQ(melee->AttackDamage(), m->Damage);
            EXPECT_FLOAT_EQ(melee->AttackDistance(), m->Distance);
        } else {
            // typeid compares the exact class. A dynamic_cast to the base would also succeed for a
            // firearm or a melee weapon and prove nothing.
            EXPECT_EQ(typeid(*w), typeid(CharacterWeaponV2)) << "no weapon: a plain component";
        }
    }
}

TEST_F(PlayerCharacterTemplateTest, HitBoxesAreTriggersOnTheirOwnLayerThatFollowTheBonesAndStayOutOfTheBody) {
    // Sets this pair to a known value before the character exists, so that the check further down
    // can tell whether spawning changed a pair outside the hit-box layer.
    Physics::SetLayersIgnored(15, 10, false);
    Character* c = Spawn(Vector3(0, 0, 0));
    std::vector<CharacterHitBox*> boxes = HitBoxes(*c);
    ASSERT_FALSE(boxes.empty());
    std::map<HitBoxType, int> perType;
    RigidBody* body = c->characterRigBody.Get();
    for (CharacterHitBox* box : boxes) {
        ++perType[box->type];
        EXPECT_EQ(box->Owner().Layer(), HIT_BOX_LAYER) << box->Owner().Name();
        EXPECT_EQ(box->Character(), c);
        auto* collider = box->Owner().Get<Collider>();
        ASSERT_NE(collider, nullptr);
        EXPECT_TRUE(collider->IsTrigger());
        // A collider that joined the rigid body would change the shape the character moves with,
        // so no hit box may be among its parts.
        for (Collider* part : body->Parts()) EXPECT_NE(part, collider) << "a hit box joined the body's shape";
    }
    // Reading a type that was never counted gives 0, so a missing part shows up as a failed count
    // here.
    EXPECT_EQ(perType[HitBoxType::Head], 1);
    EXPECT_GE(perType[HitBoxType::Body], 1);
    EXPECT_GE(perType[HitBoxType::Arms], 2);
    EXPECT_GE(perType[HitBoxType::Legs], 2);
    EXPECT_EQ(body->Parts().size(), 1u) << "the body is its solid capsule alone";
    EXPECT_EQ(c->Owner().Layer(), c->livePhysLayer);
    // The loop includes the hit-box layer itself, so hit boxes do not collide with one another
    // either. Rays still find them, as the shots below show.
    for (int other = 0; other < LayerMask::LAYER_COUNT; ++other) EXPECT_TRUE(Physics::LayersIgnored(HIT_BOX_LAYER, other)) << other;
    EXPECT_FALSE(Physics::LayersIgnored(15, 10)) << "other layers' pairs are left as they were";

    // The head follows its bone, whether the character moves or the animation moves the neck.
    CharacterHitBox* head = PartOf(*c, HitBoxType::Head);
    Transform* neck = c->GetTransform().FindDeep("Neck");
    ASSERT_NE(head, nullptr);
    ASSERT_NE(neck, nullptr);
    // Taken before both moves, so the two later checks share one starting point: 5 after the
    // character moves, 5.4 once the neck is shifted by 0.4 as well.
    const Vector3 before = HitBoxCenter(*head);
    c->GetTransform().SetPosition(Vector3(5, 0, 0));
    client.Step();
    EXPECT_NEAR(HitBoxCenter(*head).x, before.x + 5, 1e-4);
    // The computed centre comes from transforms alone; the ray proves that the collider in the
    // physics world moved too.
    EXPECT_EQ(ShootAt(*head), head);
    auto* animator = c->GetCharacterView()->Owner().Get<Animator>();
    ASSERT_NE(animator, nullptr);
    EXPECT_GT(animator->BoneCount(), 10u);
    animator->SetBonePose(*neck, neck->LocalPosition() + Vector3(0.4f, 0, 0), neck->LocalRotation());
    client.Step(2);
    EXPECT_NEAR(HitBoxCenter(*head).x, before.x + 5.4f, 1e-4);
    EXPECT_EQ(ShootAt(*head), head) << "the physics world has the box where the bone put it";
}

// Fires or swings each listed weapon once to check its ammunition and readiness, then applies that
// weapon's damage by hand to four parts of a fresh target. The shot itself does not have to reach
// the target.
TEST_F(PlayerCharacterTemplateTest, EveryWeaponKindFiresAndItsDamageIsScaledByTheBodyPartHit) {
    WeaponsSettings data = CheckedDataFile::Load<WeaponsSettings>(WeaponsSettings::FILE);
    Character* shooter = Spawn(Vector3(-20, 0, 0));
    std::vector<CharacterWeaponV2*> weapons = Weapons(*shooter);
    ASSERT_EQ(weapons.size(), static_cast<size_t>(ITEM_ID_COUNT));
    struct Part {
        HitBoxType Type;
        float Factor;
    };
    // Factors expected on the damage: a weapon that deals 20 takes 30 from a head, 16 from a body
    // and 12 from an arm or a leg.
    const Part parts[] = {{HitBoxType::Head, 1.5f}, {HitBoxType::Body, 0.8f}, {HitBoxType::Arms, 0.6f}, {HitBoxType::Legs, 0.6f}};
    std::vector<int> kinds;
    for (const FirearmSetting& f : data.Firearms) kinds.push_back(f.Id);
    for (const MeleeSetting& m : data.Melee) kinds.push_back(m.Id);
    float x = 0;
    for (int id : kinds) {
        CharacterWeaponV2* w = weapons[static_cast<size_t>(id)];
        float damage = 0;
        if (auto* firearm = dynamic_cast<CharacterWeaponFirearm*>(w)) {
            // A full magazine makes the expected count plain: one shot uses one round, also for a
            // weapon that fires several pellets. No step runs between the shot and the second
            // readiness check, so the weapon has had no time to recover.
            firearm->SetAmmo(firearm->AmmoMaximum());
            ASSERT_TRUE(firearm->IsReady()) << "kind " << id;
            firearm->Shot();
            EXPECT_EQ(firearm->AmmoCurrent(), firearm->AmmoMaximum() - 1) << "kind " << id;
            EXPECT_FALSE(firearm->IsReady()) << "kind " << id;
            damage = firearm->ShootingDamage();
        } else {
            auto* melee = dynamic_cast<CharacterWeaponMelee*>(w);
            ASSERT_NE(melee, nullptr) << "kind " << id;
            melee->Attack();
            EXPECT_FALSE(melee->IsReady()) << "kind " << id;
            damage = melee->AttackDamage();
        }
        // Targets stand 4 m apart, starting at x = 4, far from the shooter at x = -20, so a ray
        // aimed at one does not cross another character.
        x += 4;
        Character* target = Spawn(Vector3(x, 0, 10));
        target->HealthMaximum = 1000;
        for (const Part& part : parts) {
            SCOPED_TRACE("kind " + std::to_string(id) + ", part " + std::to_string(static_cast<int>(part.Type)));
            // Refilled for each part, so that earlier hits do not add up.
            target->HealthCurrent = 1000;
            std::vector<float> applied;
            // The event is shared by all characters, hence the filter on the target. The
            // subscription is declared after the vector it writes to, so it is destroyed first at
            // the end of each pass.
            Subscription seen = Character::EventChangeHealth->Subscribe([&](Character* c, int, float value, Character::DamageType) {
                if (c == target) applied.push_back(value);
            });
            CharacterHitBox* hit = ShootAt(*PartOf(*target, part.Type));
            ASSERT_NE(hit, nullptr);
            EXPECT_EQ(hit->type, part.Type) << "the ray met another part first";
            // Health changes are signed, so damage goes in as a negative number. The hit box
            // applies its own factor before the event reports the value.
            hit->ChangeHealth(-damage, shooter->ViewId(), Character::DamageType::Weapon);
            ASSERT_EQ(applied.size(), 1u);
            EXPECT_NEAR(applied[0], -damage * part.Factor, 1e-3);
        }
        target->Owner().GetScene().Destroy(&target->Owner());
    }
}
}  // namespace
