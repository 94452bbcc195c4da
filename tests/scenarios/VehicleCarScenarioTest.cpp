#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RigidBody.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"
#include "scenes/VehicleCarTemplate.h"
#include "support/ClientCluster.h"
#include "vehicles/VehicleCar.h"

// A car placed in a match as a room object, with three clients under
// latency and jitter: its health, explosion and blast must come out the same
// on every client, and only its owner may explode it.
namespace {
const Vector3 CAR_AT(100, 0, 100);

// What one client's callback lists reported.
struct Seen {
    std::vector<int> Explosions;                // attackers
    std::map<int, std::vector<float>> Changes;  // character view id -> applied changes
};

class CarMatch {
public:
    explicit CarMatch(uint64_t seed = 1, double latency = 0.1, double jitter = 0.05) {
        ClientCluster::Options o;
        o.Seed = seed;
        o.Latency = latency;
        o.Jitter = jitter;
        cluster = std::make_unique<ClientCluster>(3, o);
        ClientCluster::MatchOptions match;
        match.Settings.Terrain.HillHeight = 0;
        ok = cluster->OpenMatch(match) && cluster->StartBattle();
        if (!ok) return;
        seen.resize(3);
        for (int i = 0; i < 3; ++i)
            cluster->With(i, [&] {
                Seen& s = seen[static_cast<size_t>(i)];
                subs += VehicleCar::EventExplode->Subscribe([&s](VehicleCar*, int by) { s.Explosions.push_back(by); });
                subs += Character::EventChangeHealth->Subscribe(
                    [&s](Character* c, int, float applied, Character::DamageType) { s.Changes[c->ViewId()].push_back(applied); });
            });
        cluster->With(0, [&] { RoomClient::InstantiateRoomObject(VehicleCarTemplate::NAME, CAR_AT, Math::Identity()); });
        ok = cluster->RunUntil([&] { return cluster->All([&] { return Runtime::Current().ActiveScene().FindByType<VehicleCar>(); }); });
        if (!ok) return;
        cluster->With(0, [&] { carView = Runtime::Current().ActiveScene().FindByType<VehicleCar>()->Get<NetworkView>()->ViewId(); });
        cluster->Run(0.5);
    }
    VehicleCar* Car() { return ClientCluster::Find<VehicleCar>(carView); }
    // Client i puts its own character `metres` from the car.
    void Place(int i, float metres) {
        cluster->With(i, [&] {
            ClientCluster::Find<Character>(cluster->CharacterOf(i))->GetTransform().SetPosition(CAR_AT + Vector3(metres, 0.05f, 0));
            Physics::ApplyTransformMoves();
        });
    }
    // Every client's copy of the character of client `of`.
    std::vector<float> HealthOf(int of) {
        std::vector<float> health;
        for (int i = 0; i < 3; ++i)
            cluster->With(i, [&] { health.push_back(ClientCluster::Find<Character>(cluster->CharacterOf(of))->HealthCurrent); });
        return health;
    }
    std::vector<float> CarHealth() {
        std::vector<float> health;
        for (int i = 0; i < 3; ++i) cluster->With(i, [&] { health.push_back(Car()->HealthCurrent); });
        return health;
    }

    std::unique_ptr<ClientCluster> cluster;
    bool ok = false;
    int carView = 0;
    std::vector<Seen> seen;
    Subscriptions subs;
};

TEST(CarScenario, ACarKilledByANonOwnerExplodesOnceEverywhereAndItsBlastHurtsEachCharacterOnce) {
    CarMatch m;
    ASSERT_TRUE(m.ok);
    m.Place(0, 6.5f);
    m.Place(1, -6);
    m.Place(2, 25);
    int attacker = m.cluster->CharacterOf(2);
    // Client 2 does not own the car (the master does): it deals the last damage, the owner explodes it.
    m.cluster->With(2, [&] { m.Car()->ChangeHealth(-5000, attacker); });
    m.cluster->Run(2);
    for (int i = 0; i < 3; ++i)
        m.cluster->With(i, [&] {
            SCOPED_TRACE(i);
            const Seen& s = m.seen[static_cast<size_t>(i)];
            EXPECT_EQ(s.Explosions, std::vector<int>{attacker});
            VehicleCar* car = m.Car();
            EXPECT_FALSE(car->IsLive);
            EXPECT_FLOAT_EQ(car->HealthCurrent, 0);
            for (int seat = 0; seat < VehicleCar::SEAT_COUNT; ++seat) EXPECT_FALSE(car->IsSlotFree(seat));
            for (int near : {0, 1}) {
                auto found = s.Changes.find(m.cluster->CharacterOf(near));
                ASSERT_NE(found, s.Changes.end()) << "character of client " << near;
                EXPECT_EQ(found->second.size(), 1u) << "character of client " << near << " is damaged once";
            }
            EXPECT_EQ(s.Changes.count(m.cluster->CharacterOf(2)), 0u) << "out of reach";
        });
    for (int of : {0, 1}) {
        std::vector<float> health = m.HealthOf(of);
        EXPECT_LT(health[0], 150);
        EXPECT_GT(health[0], 0);
        for (float h : health) EXPECT_FLOAT_EQ(h, health[0]) << "character of client " << of;
    }
    // About 220 * (1 - d^2 / 100): 127 at 6.5 m, 141 at 6 m.
    EXPECT_NEAR(m.HealthOf(0)[0], 150 - 127.05f, 1.5f);
    EXPECT_NEAR(m.HealthOf(1)[0], 150 - 140.8f, 1.5f);
}

TEST(CarScenario, AnExplosionOrAHealthFromOutsideIsCheckedBeforeItCounts) {
    CarMatch m;
    ASSERT_TRUE(m.ok);
    m.cluster->With(1, [&] { m.Car()->ChangeHealth(-500, m.cluster->CharacterOf(1)); });
    m.cluster->Run(1);
    for (float h : m.CarHealth()) ASSERT_FLOAT_EQ(h, 500);

    LogCapture log;
    // Client 1 does not own the car: its explosion is dropped by every other client.
    m.cluster->With(1, [&] { m.Car()->Get<NetworkView>()->Call(VehicleCar::EXPLODE_CALL, ToOthers, m.cluster->CharacterOf(1)); });
    m.cluster->Run(1);
    EXPECT_EQ(log.Find("VehicleCar::OnExplodeNetwork - dropped").size(), 2u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(m.seen[static_cast<size_t>(i)].Explosions.empty());
        m.cluster->With(i, [&] { EXPECT_TRUE(m.Car()->IsLive); });
    }

    // A health that is not a number is refused; one beyond the maximum is taken as the maximum.
    auto send = [&](float health) {
        m.cluster->With(2, [&] {
            RoomClient::SendCall(*m.Car()->Get<NetworkView>(), VehicleCar::CHANGE_HEALTH_CALL.Name(), ToOthers, Keep::No,
                                 WireArray{health, int32_t{m.cluster->CharacterOf(2)}});
        });
        m.cluster->Run(1);
    };
    send(std::nanf(""));
    for (float h : m.CarHealth()) EXPECT_FLOAT_EQ(h, 500);
    send(1e30f);
    for (float h : m.CarHealth()) EXPECT_FLOAT_EQ(h, 1000);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(m.seen[static_cast<size_t>(i)].Explosions.empty());
    m.cluster->With(2, [&] { EXPECT_THROW(m.Car()->Explode(0), std::logic_error) << "only the owner explodes a car"; });
}

TEST(CarScenario, AClientThatTakesOverAWreckAtZeroHealthExplodesIt) {
    CarMatch m;
    ASSERT_TRUE(m.ok);
    // As if the old owner's explosion came after the hand-over and was dropped: client 1's copy is at zero, still live.
    m.cluster->With(1, [&] {
        m.Car()->HealthCurrent = 0;
        m.Car()->Get<NetworkView>()->RequestOwnership();
    });
    m.cluster->Run(1.5);
    for (int i = 0; i < 3; ++i)
        m.cluster->With(i, [&] {
            SCOPED_TRACE(i);
            EXPECT_EQ(m.seen[static_cast<size_t>(i)].Explosions.size(), 1u);
            EXPECT_FALSE(m.Car()->IsLive);
        });
}

TEST(CarScenario, DamageFromSeveralClientsAtOnceSettlesOnTheOwnersHealthEverywhere) {
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        CarMatch m(seed, 0.08, 0.06);
        ASSERT_TRUE(m.ok);
        for (int round = 0; round < 4; ++round) {
            // Two clients that do not own the car and the owner itself change it in the same frame.
            m.cluster->With(1, [&] { m.Car()->ChangeHealth(-60, m.cluster->CharacterOf(1)); });
            m.cluster->With(2, [&] { m.Car()->ChangeHealth(-25, m.cluster->CharacterOf(2)); });
            m.cluster->With(0, [&] { m.Car()->ChangeHealth(10, m.cluster->CharacterOf(0)); });
            m.cluster->Run(0.03 * round);
        }
        m.cluster->Run(1.5);
        std::vector<float> health = m.CarHealth();
        EXPECT_LT(health[0], 1000);
        for (float h : health) EXPECT_FLOAT_EQ(h, health[0]);
    }
}

TEST(CarScenario, TheDriversClientOwnsTheCarAndDecidesItsExplosion) {
    CarMatch m;
    ASSERT_TRUE(m.ok);
    int driver = m.cluster->CharacterOf(1);
    // What the character side does on a seat: the driver's client takes the car, every client hears of the seat.
    m.cluster->With(1, [&] { m.Car()->Get<NetworkView>()->RequestOwnership(); });
    for (int i = 0; i < 3; ++i)
        m.cluster->With(i, [&] { Character::EventEnterVehicle->Raise(ClientCluster::Find<Character>(driver), m.Car(), 0); });
    m.cluster->Run(1);
    for (int i = 0; i < 3; ++i)
        m.cluster->With(i, [&] {
            SCOPED_TRACE(i);
            VehicleCar* car = m.Car();
            EXPECT_EQ(car->Driver.Get(), ClientCluster::Find<Character>(driver));
            EXPECT_FALSE(car->IsSlotFree(0));
            EXPECT_EQ(car->IsMine, i == 1);
            EXPECT_EQ(car->Get<RigidBody>()->Interpolation,
                      i == 1 ? RigidBodyInterpolation::Extrapolate : RigidBodyInterpolation::None);
        });

    // The master no longer owns it: its damage goes to the driver's client, which explodes the car.
    m.cluster->With(0, [&] { m.Car()->ChangeHealth(-5000, m.cluster->CharacterOf(0)); });
    m.cluster->Run(2);
    for (int i = 0; i < 3; ++i)
        m.cluster->With(i, [&] {
            SCOPED_TRACE(i);
            EXPECT_EQ(m.seen[static_cast<size_t>(i)].Explosions, std::vector<int>{m.cluster->CharacterOf(0)});
            Character* seated = ClientCluster::Find<Character>(driver);
            EXPECT_EQ(m.seen[static_cast<size_t>(i)].Changes[driver].size(), 1u) << "the seat's 200, once";
            EXPECT_TRUE(seated->IsDeathAnnounced()) << "alone in its team, 200 kills it";
        });
}
}  // namespace
