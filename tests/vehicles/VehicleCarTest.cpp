/*
 * Exercises a real VehicleCar by raising character events and calling its health methods, then
 * reading back its fields, the calls its motor received and the events it raised. CarWorld builds
 * a separate scene for each test, and again for each row of the looped tables, so no timer, wreck
 * or recorded call carries over. RecordingMotor takes the place of the driving component, while
 * handlers in CarWorld collect explosions and health changes. Characters are spawned first and
 * placed last, because spawning steps the client and a step could push those already standing near
 * the car.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "character/Character.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RigidBody.h"
#include "platform/rooms/RoomClient.h"
#include "scenes/PlayerCharacterTemplate.h"
#include "scenes/VehicleCarTemplate.h"
#include "support/TestClient.h"
#include "vehicles/VehicleCar.h"

// One car offline on a flat map-layer floor: its health, explosion and blast,
// seats and motor stop timer, and leave points.
namespace {
// The floor and the walls made by Block share this layer, so a wall counts as the same kind of
// obstacle as the ground.
constexpr int MAP_LAYER = 10;
const Vector3 CAR_AT(0, 0, 0);

// Stands in for the driving component: counts what the car root asks of the motor.
class RecordingMotor : public Component, public IVehicleCarMovementSystem {
public:
    // Follows StartMotor and StopMotor, so the car gets a truthful answer from IsLaunched. The
    // check that a running motor is not started twice depends on this.
    bool Launched = false;
    int Starts = 0;
    int Stops = 0;
    std::vector<Vector2> Inputs;

    bool IsLaunched() const override { return Launched; }
    void StartMotor() override {
        ++Starts;
        Launched = true;
    }
    void StopMotor() override {
        ++Stops;
        Launched = false;
    }
    void SetInput(const Vector2& input) override { Inputs.push_back(input); }
};

// A fresh client with the floor and one car at CAR_AT.
class CarWorld {
public:
    CarWorld() {
        PlayerCharacterTemplate::Register();
        VehicleCarTemplate::Register();
        // Set before anything is instantiated, so the car and the characters are all created
        // offline.
        RoomClient::SetOfflineMode(true);
        SceneObject* floor = client.GetScene().CreateObject("Floor");
        floor->SetLayer(MAP_LAYER);
        // The box is 1 high and centred at -0.5, which puts its top at y = 0, the height of
        // CAR_AT.
        floor->GetTransform().SetPosition(Vector3(0, -0.5f, 0));
        floor->Add<BoxCollider>()->SetSize(Vector3(200, 1, 200));
        car = client.GetScene()
                  .Instantiate(VehicleCarTemplate::NAME, CAR_AT, Math::Identity(), nullptr,
                               [](SceneObject& o) { o.Add<RecordingMotor>(); })
                  ->Get<VehicleCar>();
        // The callback passed to Instantiate has already added the motor to the car's object, so
        // this finds it.
        motor = car->Get<RecordingMotor>();
        // Both handlers capture this, so a CarWorld must stay where it was built and not be copied
        // or moved while subscribed.
        subs += VehicleCar::EventExplode->Subscribe([this](VehicleCar*, int attacker) { explosions.push_back(attacker); });
        subs += Character::EventChangeHealth->Subscribe(
            [this](Character* c, int, float change, Character::DamageType) { changes[c].push_back(change); });
        client.Step();
    }
    // A character out of the way with plenty of health, so that a blast's damage reads whole from the change.
    Character* Spawn() {
        // Spawn points are 3 m apart, at x = -60, -57, -54 and so on. With z = 60 they are on the
        // 200 m floor but more than 70 m from the car for the few characters a test uses.
        Vector3 away(-60 + 3 * static_cast<float>(spawned++), 0, 60);
        Character* c = RoomClient::Instantiate(PlayerCharacterTemplate::NAME, away, Math::Identity())->Get<Character>();
        client.Step();
        c->HealthMaximum = c->HealthCurrent = 1000;
        return c;
    }
    // Moves characters without a physics step, so that nothing pushes them from where they are put.
    static void Place(Character* c, const Vector3& at) {
        c->GetTransform().SetPosition(at);
        Physics::ApplyTransformMoves();
    }
    // Raises the event and nothing more. It is shared by all characters, so the car passed along
    // tells a VehicleCar whether the seat change concerns it.
    void Enter(Character* c, int seat) { Character::EventEnterVehicle->Raise(c, car, seat); }
    void Leave(Character* c, int seat) { Character::EventLeaveVehicle->Raise(c, car, seat); }
    void Block(const Vector3& at) {
        SceneObject* wall = client.GetScene().CreateObject("Wall");
        wall->SetLayer(MAP_LAYER);
        wall->GetTransform().SetPosition(at);
        wall->Add<BoxCollider>()->SetSize(Vector3(1, 1, 1));
        // Lets the wall count at once, since GetLeavePosition is called with no client step in
        // between.
        Physics::ApplyTransformMoves();
    }

    TestClient client;
    VehicleCar* car = nullptr;
    RecordingMotor* motor = nullptr;
    std::vector<int> explosions;
    std::map<Character*, std::vector<float>> changes;
    // Declared after the containers its handlers write to, so it is destroyed before them, and the
    // client goes last.
    Subscriptions subs;
    int spawned = 0;
};

TEST(Car, HealthStaysWithinItsRangeAndZeroExplodesOnce) {
    CarWorld w;
    VehicleCar* car = w.car;
    ASSERT_FLOAT_EQ(car->HealthMaximum, 1000);
    car->ChangeHealth(500, 7001);
    EXPECT_FLOAT_EQ(car->HealthCurrent, 1000) << "a repair never passes the maximum";
    // Negative infinity is the telling value: a plain clamp would turn it into zero health and
    // blow up the car. Positive infinity would clamp to the 1000 it already has.
    for (float bad : {std::nanf(""), INFINITY, -INFINITY}) car->ChangeHealth(bad, 7001);
    EXPECT_FLOAT_EQ(car->HealthCurrent, 1000) << "a value that is not finite changes nothing";
    car->ChangeHealth(-400, 7001);
    EXPECT_FLOAT_EQ(car->HealthCurrent, 600);
    EXPECT_TRUE(w.explosions.empty());

    car->ChangeHealth(-600, 7002);
    EXPECT_FLOAT_EQ(car->HealthCurrent, 0);
    EXPECT_FALSE(car->IsLive) << "exactly zero explodes";
    // The attacker recorded is the one whose change reached zero, not 7001, who did the earlier
    // damage.
    EXPECT_EQ(w.explosions, std::vector<int>{7002});
    // Nobody ever sat in this car, yet a wreck offers no seat.
    for (int seat = 0; seat < VehicleCar::SEAT_COUNT; ++seat) EXPECT_FALSE(car->IsSlotFree(seat));

    car->ChangeHealth(-100, 7003);
    car->ChangeHealth(500, 7003);
    car->Explode(7003);
    EXPECT_FLOAT_EQ(car->HealthCurrent, 0) << "a wreck is neither damaged nor repaired";
    EXPECT_EQ(w.explosions.size(), 1u);
}

TEST(Car, TheBlastFallsOffWithTheSquaredDistanceAndHurtsEachCharacterOnce) {
    CarWorld w;
    struct Case {
        float Distance;
        float Damage;  // 0: untouched
    };
    // The damage fits 220 * (1 - d² / 100): 220 * 0.75 = 165 at 5 m and 220 * 0.51 = 112.2 at 7 m.
    // At 9 m the formula would still give 41.8, so the zero there shows that the blast's reach
    // ends earlier.
    const std::vector<Case> cases = {{0, 220}, {5, 165}, {7, 112.2f}, {9, 0}};
    std::vector<Character*> standing;
    for (size_t i = 0; i < cases.size(); ++i) standing.push_back(w.Spawn());
    // Never placed near the car by the test, so the damage it takes must come from holding a seat
    // and not from the falloff.
    Character* driver = w.Spawn();
    w.Enter(driver, 0);
    for (size_t i = 0; i < cases.size(); ++i) CarWorld::Place(standing[i], CAR_AT + Vector3(0, 0, -cases[i].Distance));
    // Must exist before the explosion to catch the lines it logs.
    LogCapture log;
    w.car->ChangeHealth(-5000, 7001);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Distance);
        // Each character has a body and a trigger capsule on the live-character layer, both in reach.
        const std::vector<float>& got = w.changes[standing[i]];
        ASSERT_EQ(got.size(), cases[i].Damage > 0 ? 1u : 0u);
        if (!got.empty()) {
            EXPECT_NEAR(got[0], -cases[i].Damage, 0.01f);
        }
    }
    EXPECT_EQ(w.changes[driver], std::vector<float>{-VehicleCar::SEAT_BLAST_DAMAGE}) << "the driver, wherever it is";
    // The damage, then the distance in parentheses.
    auto lines = log.Find("VehicleCar::Explode - damage 112.");
    ASSERT_EQ(lines.size(), 1u);
    const std::string& text = lines[0].Text;
    size_t open = text.find('('), close = text.find(')');
    ASSERT_TRUE(open != std::string::npos && close > open) << text;
    EXPECT_NEAR(std::stof(text.substr(open + 1, close - open - 1)), 7, 0.01f) << text;
}

TEST(Car, ACharacterReachingInFromBeyondTheFalloffIsNotHealed) {
    CarWorld w;
    Character* far = w.Spawn();
    // Below the maximum of 1000, so that a heal would show. At 11 m the falloff gives 220 * (1 -
    // 1.21) = -46.2, which taken as damage would add health.
    far->HealthCurrent = 500;
    // A trigger wide enough to reach into the sphere from 11 m, where the falloff turns negative.
    far->characterTrigger->SetRadius(5);
    CarWorld::Place(far, CAR_AT + Vector3(0, 0, -11));
    w.car->ChangeHealth(-5000, 7001);
    EXPECT_FALSE(w.car->IsLive);
    EXPECT_FLOAT_EQ(far->HealthCurrent, 500);
    EXPECT_TRUE(w.changes[far].empty());
}

TEST(Car, SeatsFollowTheCharactersAndOnePassengerIsKept) {
    CarWorld w;
    VehicleCar* car = w.car;
    Character* a = w.Spawn();
    Character* b = w.Spawn();
    Character* d = w.Spawn();
    w.Enter(a, 1);
    w.Enter(b, 3);
    EXPECT_EQ(car->Passager.Get(), b) << "the one who sat last";
    EXPECT_FALSE(car->IsSlotFree(1));
    EXPECT_FALSE(car->IsSlotFree(3));
    EXPECT_TRUE(car->IsSlotFree(2));
    w.Leave(a, 1);
    // The passenger who left was a, while the one held was b, who has not left seat 3. The
    // reference is emptied all the same.
    EXPECT_EQ(car->Passager.Get(), nullptr) << "either passenger leaving clears it";
    EXPECT_TRUE(car->IsSlotFree(1));

    w.Enter(d, 0);
    EXPECT_EQ(car->Driver.Get(), d);
    EXPECT_EQ(w.motor->Starts, 1);
    // A seat the car does not have, or another car's seat, changes nothing.
    w.Enter(a, 4);
    w.Enter(a, -1);
    Character::EventEnterVehicle->Raise(a, nullptr, 2);
    EXPECT_TRUE(car->IsSlotFree(2));
    EXPECT_EQ(car->Passager.Get(), nullptr);
    // An index outside the car's seats reads as taken, so a caller looking for a place is never
    // offered it.
    EXPECT_FALSE(car->IsSlotFree(10));

    // The blast knocks the driver out of its seat, which is then free again.
    car->ChangeHealth(-5000, 7001);
    EXPECT_FALSE(car->IsSlotFree(0));
    w.Leave(d, 0);
    EXPECT_TRUE(car->IsSlotFree(0));
}

TEST(Car, TheMotorStopsTenSecondsAfterTheDriverLeftUnlessADriverCameBack) {
    struct Case {
        const char* Name;
        double Back;       // seconds after leaving when a driver takes seat 0 again, < 0 for never
        bool LeavesAgain;  // and leaves at once
        double Wait;       // seconds after leaving when the motor is looked at
        int Stops;
    };
    const std::vector<Case> cases = {
        {"nobody comes back", -1, false, 10.2, 1},
        {"not yet ten seconds", -1, false, 9.8, 0},
        {"back just before ten seconds", 9.9, false, 30, 0},
        {"back after ten seconds", 10.2, false, 10.5, 1},
        // The first timer would stop the motor at 10 s; only the second one counts.
        {"back and away again at 5 s: running at 12 s", 5, true, 12, 0},
        {"back and away again at 5 s: stopped at 15 s", 5, true, 15.2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CarWorld w;
        Character* driver = w.Spawn();
        w.Enter(driver, 0);
        ASSERT_TRUE(w.motor->Launched);
        // Drops whatever the car sent before, so the comparison below sees just the input sent on
        // leaving.
        w.motor->Inputs.clear();
        w.Leave(driver, 0);
        EXPECT_EQ(w.motor->Inputs, std::vector<Vector2>{Vector2(0, 0)}) << "the input is cleared as the driver leaves";
        if (c.Back >= 0) {
            w.client.Run(c.Back);
            w.Enter(driver, 0);
            if (c.LeavesAgain) w.Leave(driver, 0);
            // Wait counts from the first leaving, so the time already run is taken off. With Back
            // = 5 and Wait = 12 this runs 7 s more, short of the second timer, due at 5 + 10 = 15
            // s.
            w.client.Run(c.Wait - c.Back);
        } else {
            w.client.Run(c.Wait);
        }
        EXPECT_EQ(w.motor->Stops, c.Stops);
        // A driver back at 10.2 s finds the motor stopped and starts it a second time. One back at
        // 5 s or 9.9 s finds it still launched.
        EXPECT_EQ(w.motor->Starts, c.Back >= 10 ? 2 : 1) << "a motor still running is not started again";
    }
}

TEST(Car, LeavingTakesTheFirstFreeSideForTheSeatOrGoesAboveTheCar) {
    struct Case {
        const char* Name;
        bool BlockLeft, BlockRight;
        const char* Driver;
        const char* Passenger;
    };
    // Seat 0 tries the left side first and the other seats the right. Each falls back to the
    // opposite side, and then to the point above the car.
    const std::vector<Case> cases = {
        {"both free", false, false, "left", "right"},
        {"left blocked", true, false, "right", "right"},
        {"right blocked", false, true, "left", "left"},
        {"both blocked", true, true, "above", "above"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CarWorld w;
        VehicleCar* car = w.car;
        // Read before any wall is placed. The keys must match the names in the table, because
        // at[...] would silently insert a default entry for an unknown one.
        std::map<std::string, Vector3> at = {
            {"left", car->LeaveLeftPosition.Point->GetTransform().Position()},
            {"right", car->LeaveRightPosition.Point->GetTransform().Position()},
            {"above", car->GetTransform().Position() + Vector3(0, VehicleCar::BLOCKED_LEAVE_HEIGHT, 0)},
        };
        // With the points more than 1 m out and walls only 0.5 m to each side of their centre, a
        // wall on one side cannot cover the other side's point.
        ASSERT_LT(at["left"].x, -1);
        ASSERT_GT(at["right"].x, 1);
        if (c.BlockLeft) w.Block(at["left"] + Vector3(0, 0.5f, 0));
        if (c.BlockRight) w.Block(at["right"] + Vector3(0, 0.5f, 0));
        EXPECT_EQ(car->GetLeavePosition(0), at[c.Driver]);
        for (int seat : {1, 2, 3}) EXPECT_EQ(car->GetLeavePosition(seat), at[c.Passenger]) << "seat " << seat;
        // Checked in each row, so blocked sides are shown not to move the enter position.
        EXPECT_EQ(car->GetEnterPosition(), Vector3(0, 0.6f, 0));
    }
}

TEST(Car, AnOwnedCarExtrapolatesFromItsFirstRun) {
    CarWorld w;
    w.client.Run(0.1);
    EXPECT_TRUE(w.car->IsMine);
    // Exactly one entry after 0.1 s, so the cleared input is sent once and not on every update.
    EXPECT_EQ(w.motor->Inputs, std::vector<Vector2>{Vector2(0, 0)}) << "a new owner starts from no input";
    EXPECT_EQ(w.car->Get<RigidBody>()->Interpolation, RigidBodyInterpolation::Extrapolate);
}
}  // namespace
