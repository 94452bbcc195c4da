#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "character/CharacterNetworkView.h"
#include "character/PlayerCharacterMovementSystem.h"
#include "character/PlayerCharacterRotationSystem.h"
#include "hud/InputManager.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/physics/CharacterMovement.h"
#include "platform/physics/RigidBody.h"
#include "scenes/BattleRoyalScene.h"
#include "support/MatchHarness.h"

// Locomotion and aim of networked characters: only the owner moves its body,
// the map's ladders are climbed, and a newcomer learns every heading from
// the owners through event 19.
namespace {

float YawOf(const Quaternion& rotation) { return Math::DeltaAngle(0, Math::EulerAngles(rotation).y); }

TEST(Locomotion, ACopyNeverDrivesItsOwnBody) {
    MatchHarness::Options o;
    o.Clients = 3;
    o.Latency = 0.05;
    o.Jitter = 0.02;
    MatchHarness match(o);
    ASSERT_TRUE(match.StartBattle());
    match.Run(1);
    // The test gives the input itself, in place of each client's input mapping.
    for (int i = 0; i < 3; ++i)
        match.With(i, [&] {
            if (auto* input = Runtime::Current().ActiveScene().FindByType<InputManager>()) input->SetEnabled(false);
        });
    int walker = match.CharacterOf(0);
    // The copies' network views would follow the owner's stream; without them only the copies' own movement could move them.
    for (int i = 1; i < 3; ++i)
        match.With(i, [&] {
            Character* copy = MatchHarness::Find<Character>(walker);
            copy->Owner().GetScene().Destroy(copy->Get<CharacterNetworkView>());
        });
    std::vector<Vector3> before(3);
    for (int i = 0; i < 3; ++i)
        match.With(i, [&] { before[static_cast<size_t>(i)] = MatchHarness::Find<Character>(walker)->GetTransform().Position(); });
    // Every client feeds its copy the same input, as the network view will on the copies.
    for (int frame = 0; frame < 60; ++frame) {
        for (int i = 0; i < 3; ++i)
            match.With(i, [&] {
                auto* m = MatchHarness::Find<PlayerCharacterMovementSystem>(walker);
                m->Move(true, Vector2(0, 1));
                m->Jump(true);
            });
        match.Step();
    }
    match.ForEachCopy(walker, [&](int client, Character& c) {
        auto* m = c.Get<PlayerCharacterMovementSystem>();
        bool owner = client == 0;
        EXPECT_EQ(m->Enabled(), owner) << "client " << client;
        EXPECT_EQ(c.characterMovement->Enabled(), owner) << "client " << client;
        EXPECT_EQ(c.characterRigBody->IsKinematic(), !owner) << "client " << client;
        EXPECT_TRUE(m->IsMoving()) << "the walking state is kept on every copy, client " << client;
        float moved = Math::Distance(c.GetTransform().Position(), before[static_cast<size_t>(client)]);
        if (owner)
            EXPECT_GT(moved, 1.5f);
        else
            EXPECT_LT(moved, 1e-4f) << "client " << client;
    });
}

TEST(Locomotion, TheMapsLaddersAreClimbedWithoutInput) {
    ClientCluster cluster(2);
    ClientCluster::MatchOptions options;
    options.Settings.Buildings = {{60, 60, 10, 6, 10}};
    // Against the building's south wall.
    options.Settings.Ladders = {{60, 55, 7, 0}};
    ASSERT_TRUE(cluster.OpenMatch(options));
    ASSERT_TRUE(cluster.StartBattle());
    int climber = cluster.CharacterOf(1);
    float start = 0;
    cluster.With(1, [&] {
        Character* c = ClientCluster::Find<Character>(climber);
        float ground = options.Settings.Terrain.HeightAt(60, 54.4f);
        c->GetTransform().SetPositionAndRotation(Vector3(60, ground + 0.05f, 54.4f), Math::Identity());
        c->RotationSystem->BodyTransform()->SetLocalRotation(Math::Identity());
        start = ground;
    });
    // Part of the way up the 7 m ladder at the walking speed (the input mapping gives no input).
    cluster.Run(0.8);
    cluster.With(1, [&] {
        auto* m = ClientCluster::Find<PlayerCharacterMovementSystem>(climber);
        EXPECT_TRUE(m->IsUsesLadder());
        EXPECT_GT(m->GetTransform().Position().y, start + 1.5f);
    });
    cluster.With(0, [&] {
        SceneObject* ladder = Runtime::Current().ActiveScene().Find("Ladder0");
        ASSERT_NE(ladder, nullptr);
        EXPECT_EQ(ladder->Layer(), BattleRoyalScene::LADDER_LAYER);
    });
}

class NewcomerHeading : public ::testing::Test {
protected:
    void SetUp() override {
        MatchHarness::Options o;
        o.Clients = 4;
        o.Late = {3};
        o.Latency = 0.05;
        o.Jitter = 0.03;
        match_ = std::make_unique<MatchHarness>(o);
        ASSERT_TRUE(match_->Ok() && match_->WaitForCharacters());
        // Each owner turns its character object; the copies elsewhere keep their first heading.
        for (int i = 0; i < 3; ++i)
            match_->With(i, [&] {
                Character* c = MatchHarness::Find<Character>(match_->CharacterOf(i));
                c->GetTransform().SetRotation(Math::Euler(0, Heading(i), 0));
            });
        match_->Run(0.2);
    }
    static float Heading(int client) { return 40.0f * static_cast<float>(client + 1); }
    float Learned(int client, int character) {
        float yaw = std::numeric_limits<float>::quiet_NaN();
        match_->With(client, [&] {
            auto* r = MatchHarness::Find<PlayerCharacterRotationSystem>(match_->CharacterOf(character));
            if (r) yaw = YawOf(r->NetworkBodyRotation());
        });
        return yaw;
    }
    std::unique_ptr<MatchHarness> match_;
};

TEST_F(NewcomerHeading, AFourthClientLearnsEveryHeadingFromItsOwner) {
    ASSERT_TRUE(match_->JoinLate(3));
    ASSERT_TRUE(match_->WaitForCharacters());
    match_->Run(1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(Learned(3, i), Heading(i), 0.01f) << "character of client " << i;
    // The clients already there were not sent anything for their own copies.
    EXPECT_NEAR(Learned(1, 0), 0, 0.01f);
}

TEST_F(NewcomerHeading, AForgedOrMalformedEvent19IsIgnored) {
    ASSERT_TRUE(match_->JoinLate(3));
    ASSERT_TRUE(match_->WaitForCharacters());
    match_->Run(1);
    int target = match_->CharacterOf(0);
    const int32_t id = target;
    const WireValue contents[] = {
        WireValue(PlayerCharacterRotationSystem::NewPlayerData(target, 123)),  // right form, wrong sender
        WireValue(WireArray{id}),
        WireValue(WireArray{id, std::string("90")}),
        WireValue(WireArray{id, std::numeric_limits<float>::quiet_NaN()}),
        WireValue(WireArray{id, std::numeric_limits<float>::infinity()}),
        WireValue(WireArray{id, 90.0f, 1.0f}),
        WireValue(WireArray{90.0f, id}),
        WireValue(id),
        WireValue(),
    };
    for (const WireValue& content : contents)
        match_->With(1, [&] { RoomClient::SendEvent(PlayerCharacterRotationSystem::NEW_PLAYER_SEND_DATA, content, ToAll); });
    match_->Run(0.5);
    for (int client : {0, 2, 3}) EXPECT_NEAR(Learned(client, 0), client == 3 ? Heading(0) : 0, 0.01f) << "client " << client;
    // The owner's own word still counts.
    match_->With(0, [&] {
        RoomClient::SendEvent(PlayerCharacterRotationSystem::NEW_PLAYER_SEND_DATA,
                              PlayerCharacterRotationSystem::NewPlayerData(target, -75), ToPlayer(4));
    });
    match_->Run(0.5);
    EXPECT_NEAR(Learned(3, 0), -75, 0.01f);
}

}  // namespace
