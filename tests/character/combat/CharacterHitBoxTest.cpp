/*
 * Sends health changes through hit boxes of each body part and compares what reaches the
 * character, as recorded from its static health event, with the scaled value. One character serves
 * all rows, and each row gets a new hit box tied to it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "character/Character.h"
#include "character/combat/CharacterHitBox.h"
#include "platform/engine/SceneObject.h"
#include "platform/rooms/RoomClient.h"
#include "scenes/PlayerCharacterTemplate.h"
#include "support/TestClient.h"

namespace {
using Type = CharacterHitBox::CharacterHitBoxType;

TEST(CharacterHitBox, ScalesAHitByItsBodyPartAndAnUnknownPartPassesNothing) {
    TestClient client;
    PlayerCharacterTemplate::Register();
    RoomClient::SetOfflineMode(true);
    SceneObject* o = RoomClient::Instantiate(PlayerCharacterTemplate::NAME, Vector3(0, 100, 0), Math::Identity());
    client.Step();
    Character* target = o->Get<Character>();
    target->HealthMaximum = 1000;
    std::vector<float> applied;
    Subscription seen = Character::EventChangeHealth->Subscribe([&](Character*, int, float value, Character::DamageType) { applied.push_back(value); });
    struct Case {
        Type Part;
        float Value;
        std::vector<float> Applied;
    };
    // The factors follow from the rows: 1.5 for the head (-40 gives -60), 0.8 for the body, 0.6
    // for arms and legs. Healing is scaled as well, 20 to 30. An empty list means that no event
    // was raised.
    const Case cases[] = {
        {Type::Head, -40, {-60}}, {Type::Body, -40, {-32}}, {Type::Arms, -40, {-24}}, {Type::Legs, -40, {-24}},
        {Type::Head, 20, {30}},   {static_cast<Type>(4), -40, {}}, {static_cast<Type>(-1), -40, {}},
        {Type::Body, std::nanf(""), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Part));
        SceneObject* part = client.GetScene().CreateObject("Part", &o->GetTransform());
        auto* box = part->Add<CharacterHitBox>();
        box->character = target;
        box->type = c.Part;
        // Health starts each row midway below the maximum of 1000, so no change here reaches
        // either end.
        target->HealthCurrent = 500;
        applied.clear();
        box->ChangeHealth(c.Value, 0, Character::DamageType::Weapon);
        EXPECT_EQ(applied, c.Applied);
    }
    EXPECT_FLOAT_EQ(CharacterHitBox::Factor(static_cast<Type>(9)), 0);
}
}  // namespace
