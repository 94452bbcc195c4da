/*
 * Gives a spawned offline character look input frame by frame and checks three results: the yaw of
 * the body, the summed pitch with the spine pivot that follows it, and the spine bone after
 * animation. The fixture spawns the character, puts items in its hand and pairs each Rotate call
 * with one client step, so a frame count stands for a length of time. The later tests change the
 * character's state through its health, its delivery flag, the shared static events or a replaced
 * actions system, and check which parts of the aim still answer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "character/CharacterView.h"
#include "character/ICharacterActionsSystem.h"
#include "character/PlayerCharacterRotationSystem.h"
#include "character/items/CharacterInventorySystem.h"
#include "character/items/LootItem.h"
#include "match/OfflineMatch.h"
#include "platform/animation/Animator.h"
#include "scenes/ItemTemplates.h"

// The player's aim on the owner's copy (offline): yaw and pitch from the look
// input, the sensitivities, the pitch limit, the spine presets and the spine
// bone bent after animation.
namespace {

// Runs one chosen action, or none, for as long as the test likes.
class ActionsStandIn : public Component, public ICharacterActionsSystem {
public:
    // Tests write this field directly and CurrentAction reports it at the next query. None of the
    // three events is raised when it changes.
    CharacterAction Action = CharacterAction::NoAction;
    CharacterAction CurrentAction() const override { return Action; }
    float CurrentActionDuration() const override { return 0; }
    float CurrentActionProgress() const override { return 0; }
    Event<CharacterAction>& EventStartAction() override { return start_; }
    Event<CharacterAction>& EventEndAction() override { return end_; }
    Event<CharacterAction>& EventInterruptAction() override { return interrupt_; }
    // The duration is ignored, so the action lasts until something writes the field again.
    void StartAction(CharacterAction action, float) override { Action = action; }
    void EndAction() override { Action = CharacterAction::NoAction; }
    void InterruptAction() override { Action = CharacterAction::NoAction; }

private:
    Event<CharacterAction> start_, end_, interrupt_;
};

// DeltaAngle from 0 gives the signed short way round, so a heading of 330 reads as -30 and can be
// compared with a left turn in the table.
float Yaw(const Transform& t) { return Math::DeltaAngle(0, t.LocalEulerAngles().y); }
float Pitch(const Transform& t) { return Math::DeltaAngle(0, t.LocalEulerAngles().x); }
// The angle between two rotations.
float Degrees(const Quaternion& a, const Quaternion& b) {
    // The dot product of two unit quaternions is the cosine of half the angle, hence the factor 2.
    // fabs is there because q and -q are the same rotation, and min keeps a product rounded above
    // 1 from turning acos into NaN.
    return 2 * std::acos(std::min(1.0f, std::fabs(glm::dot(a, b)))) * Math::Rad2Deg;
}

class Aim : public ::testing::Test {
protected:
    // Hold instantiates items by template name, so the templates are registered before a test body
    // runs.
    void SetUp() override { ItemTemplates::Register(); }
    PlayerCharacterRotationSystem* Spawn(int team = 1) {
        Character* c = match_.Spawn(team, false, Vector3(0, 0.05f, 0));
        return c->Get<PlayerCharacterRotationSystem>();
    }
    // `frames` frames of the same look input.
    void Look(PlayerCharacterRotationSystem* r, Vector2 input, int frames) {
        for (int i = 0; i < frames; ++i) {
            // The input is given again before every step. At 60 frames a second an input of 60
            // turns 1 degree per frame.
            r->Rotate(input);
            match_.client.Step();
        }
    }
    // Puts an item of `id` in slot 16 and holds it.
    void Hold(PlayerCharacterRotationSystem* r, ItemId id) {
        CharacterInventorySystem* inventory = r->Get<CharacterInventorySystem>();
        // Offline without the match's item registry the container starts without slots.
        if (inventory->Container()->SlotCount() == 0) inventory->Container()->SetContainerItems(std::vector<LootItem*>(20, nullptr));
        SceneObject* item = match_.client.GetScene().Instantiate(ItemTemplates::Name(id), Vector3(0), Math::Identity());
        inventory->Container()->AddItem(16, item->Get<LootItem>());
        // Writing the field selects the slot without a SelectSlot call.
        inventory->characterContainerSelectedSlot = 16;
    }
    OfflineMatch match_;
};

TEST_F(Aim, PitchAndSensitivityTable) {
    constexpr int FRAMES = 60;  // one second
    struct Case {
        const char* Name;
        Vector2 Input;
        ItemId Held;
        bool Scope;
        float Yaw;    // body, degrees after a second
        float Angle;  // spineAdditionalAngle after a second
    };
    // Input times sensitivity is degrees per second, and looking up lowers the angle: (50, 50) at
    // 0.6 gives a yaw of 30 and a pitch of -30 after one second. An input with one component that
    // isn't finite is dropped whole, so the valid 10 beside the NaN leaves the pitch at 0 too.
    const Case cases[] = {
        {"turn right", {60, 0}, ItemId::Item_NO_ITEM_00, false, 60, 0},
        {"turn left", {-30, 0}, ItemId::Item_NO_ITEM_00, false, -30, 0},
        {"look up", {0, 30}, ItemId::Item_NO_ITEM_00, false, 0, -30},
        {"look down", {0, -45}, ItemId::Item_NO_ITEM_00, false, 0, 45},
        {"another scope: 0.6", {50, 50}, ItemId::Weapon_Assault_01, true, 30, -30},
        {"a sniper's scope: 0.3", {50, 0}, ItemId::Weapon_Sniper_01, true, 15, 0},
        {"the other sniper's scope: 0.3", {0, -100}, ItemId::Weapon_Sniper_02, true, 0, 30},
        // The limit is tested before each step, so the sum passes 80 by at most one frame's step.
        {"up past the limit", {0, 300}, ItemId::Item_NO_ITEM_00, false, 0, -80},
        {"down past the limit", {0, -300}, ItemId::Item_NO_ITEM_00, false, 0, 80},
        {"not a number", {std::nanf(""), 10}, ItemId::Item_NO_ITEM_00, false, 0, 0},
        {"infinite", {std::numeric_limits<float>::infinity(), 0}, ItemId::Item_NO_ITEM_00, false, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        PlayerCharacterRotationSystem* r = Spawn();
        if (k.Held != ItemId::Item_NO_ITEM_00) Hold(r, k.Held);
        // The expected factor depends on the held weapon, so the weapon is in hand before the
        // scope opens.
        if (k.Scope) r->OnUsingScopeStart(r->Get<Character>());
        Look(r, k.Input, FRAMES);
        // One frame's share of the pitch input. For an input of 300 it is 5 degrees, so the limit
        // rows accept a sum from 80 up to 85.01.
        float limitStep = std::fabs(k.Input.y) / 60.0f;
        EXPECT_NEAR(Yaw(*r->BodyTransform()), k.Yaw, 0.05f);
        if (std::fabs(k.Angle) == 80) {
            EXPECT_GE(std::fabs(r->SpineAdditionalAngle()), 80);
            EXPECT_LT(std::fabs(r->SpineAdditionalAngle()), 80 + limitStep + 0.01f);
        } else {
            EXPECT_NEAR(r->SpineAdditionalAngle(), k.Angle, 0.05f);
        }
        // The spine pivot holds the same pitch (positive down).
        EXPECT_NEAR(Pitch(*r->SpineTransform()), r->SpineAdditionalAngle(), 0.05f);
        // Runs for each row, also for those that opened no scope. The sensitivity has to read 1
        // afterwards either way.
        r->OnUsingScopeEnd(r->Get<Character>());
        EXPECT_EQ(r->Sensativity(), 1);
        RoomClient::Destroy(&r->Owner());
        match_.client.Step();
    }
}

TEST_F(Aim, KnockedDownOrCarriedPlayersTurnLess) {
    PlayerCharacterRotationSystem* r = Spawn(3);
    // With a teammate on its feet, the heavy hit below is expected to knock the first character
    // down, which the assert after it confirms.
    Spawn(3);  // a teammate standing
    Character* c = r->Get<Character>();
    c->IsDelivery = true;
    // Thirty frames are half a second, so 60 of yaw input makes 30 degrees.
    Look(r, Vector2(60, 60), 30);
    EXPECT_NEAR(Yaw(*r->BodyTransform()), 30, 0.05f) << "the body turns in the helicopter or a car";
    EXPECT_EQ(r->SpineAdditionalAngle(), 0) << "the spine does not";
    c->IsDelivery = false;
    Look(r, Vector2(0, -60), 30);
    ASSERT_NEAR(r->SpineAdditionalAngle(), 30, 0.05f);

    c->ChangeHealth(-1000, 0, Character::DamageType::Weapon);
    ASSERT_TRUE(c->IsKnockedDown);
    EXPECT_EQ(r->SpineTransform()->LocalRotation(), Math::Identity()) << "the owner's spine is reset at the knock-down";
    EXPECT_NEAR(r->SpineAdditionalAngle(), 30, 0.05f) << "but the sum keeps its value";
    // Another half second of input would bring the yaw to 60 if it counted. The body stays at the
    // 30 it had from the ride.
    Look(r, Vector2(60, 60), 30);
    EXPECT_NEAR(Yaw(*r->BodyTransform()), 30, 0.05f);
    EXPECT_EQ(r->SpineTransform()->LocalRotation(), Math::Identity());
    EXPECT_EQ(r->Turning(), Vector2(0));

    // After the revive the limits apply to the old sum: 50 more degrees down reach the limit.
    c->CatchUp(0);
    // Each frame adds 1 degree. The sum goes on from 30 and stops at 80 or one step past it, while
    // the pivot starts again from identity and so receives just 50 or 51 degrees. That is why its
    // bound is 52 although the sum passes 80.
    Look(r, Vector2(0, -60), 60);
    EXPECT_GE(r->SpineAdditionalAngle(), 80);
    EXPECT_LT(Pitch(*r->SpineTransform()), 52);
}

TEST_F(Aim, SpinePresetsOfTheHelicopterAndTheCar) {
    PlayerCharacterRotationSystem* r = Spawn();
    Character* c = r->Get<Character>();
    // The presets replace the pitch and don't add to it: 35 followed by 10 leaves 10, in the pivot
    // and in the sum alike. The events are static and shared by all characters, so a handler has
    // to compare the character it is given with its own.
    Character::EventStartDelivery->Raise(c);
    EXPECT_NEAR(Pitch(*r->SpineTransform()), 35, 0.01f);
    EXPECT_EQ(r->SpineAdditionalAngle(), 35);
    Character::EventLeaveVehicle->Raise(c, nullptr, 0);
    EXPECT_NEAR(Pitch(*r->SpineTransform()), 10, 0.01f);
    EXPECT_EQ(r->SpineAdditionalAngle(), 10);
    PlayerCharacterRotationSystem* other = Spawn();
    Character::EventStartDelivery->Raise(other->Get<Character>());
    EXPECT_NEAR(Pitch(*r->SpineTransform()), 10, 0.01f) << "another character's ride changes nothing";
}

TEST_F(Aim, TheSpineBoneBendsByThePitchOnlyWithAFirearmAndNotWhileReviving) {
    PlayerCharacterRotationSystem* r = Spawn();
    Character* c = r->Get<Character>();
    auto* actions = c->Owner().Add<ActionsStandIn>();
    // Points the character at the replaced system, so that a row can switch the current action by
    // writing one field.
    c->ActionsSystem.Set(actions);
    if (!r->SpineBoneTransform) {
        // A rig of one bone under the model, its animated pose leaning a little.
        SceneObject& model = c->GetCharacterView()->Owner();
        SceneObject* bone = match_.client.GetScene().CreateObject("Spine", &model.GetTransform());
        bone->GetTransform().SetLocalPosition(Vector3(0, 1.1f, 0));
        // The lean makes the animated pose differ from identity, so a bend that overwrote the pose
        // would show up in the comparison.
        bone->GetTransform().SetLocalRotation(Math::Euler(0, 0, 5));
        model.Add<Animator>()->AddBone(bone->GetTransform());
        r->SpineBoneTransform = bone;
    }
    Transform& bone = r->SpineBoneTransform->GetTransform();
    // At a yaw of 40 the body's right axis is no longer the world's, so a bend about the wrong
    // axis fails.
    r->BodyTransform()->SetLocalRotation(Math::Euler(0, 40, 0));
    match_.client.Step();
    // Read before any pitch is given, as the pose that the unbent rows must match.
    Quaternion animated = bone.Rotation();
    Look(r, Vector2(0, -20), 60);  // 20 degrees down
    // A last frame of zero input ends the turning. The loop below steps without calling Rotate,
    // and the pitch has to stay at 20 for all rows.
    Look(r, Vector2(0), 1);
    // The bend is multiplied from the left, so it turns the finished pose about a world-space axis
    // and not about one of the bone's own.
    Quaternion bent = Math::AngleAxis(20, r->BodyTransform()->Right()) * animated;

    struct Case {
        const char* Name;
        ItemId Held;
        CharacterAction Action;
        bool Bends;
    };
    const Case cases[] = {
        {"a firearm", ItemId::Weapon_Assault_01, CharacterAction::NoAction, true},
        {"a firearm while reloading", ItemId::Weapon_Pistol_01, CharacterAction::ReloadingWeapon, true},
        {"a firearm while reviving", ItemId::Weapon_Assault_01, CharacterAction::CatchUpCharacter, false},
        {"a melee weapon", ItemId::Weapon_Knife, CharacterAction::NoAction, false},
        {"a medkit", ItemId::Item_Medical_01, CharacterAction::NoAction, false},
        {"nothing", ItemId::Item_NO_ITEM_00, CharacterAction::NoAction, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        CharacterInventorySystem* inventory = c->InventorySystem.Get();
        // Slot 16 still holds the previous row's item. The pointer is taken first, because the
        // slot is empty after the drop.
        if (LootItem* old = inventory->Container()->ItemAt(16)) {
            inventory->Container()->DropItem(16);
            RoomClient::Destroy(&old->Owner());
        }
        // The row without an item still selects slot 16, which was emptied above, so the hands are
        // empty.
        if (k.Held != ItemId::Item_NO_ITEM_00)
            Hold(r, k.Held);
        else
            inventory->characterContainerSelectedSlot = 16;
        actions->Action = k.Action;
        // Every frame starts from the animated pose, so the bend never adds up.
        for (int frame = 0; frame < 100; ++frame) {
            // A bend that added up would be 20 degrees off by the second frame, far over the 0.05
            // allowed.
            match_.client.Step();
            Quaternion expected = k.Bends ? bent : animated;
            ASSERT_LT(Degrees(bone.Rotation(), expected), 0.05f)
                << "frame " << frame;
        }
    }
}

}  // namespace
