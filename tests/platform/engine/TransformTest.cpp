/*
 * Checks the rotation conventions of the maths helpers and how a Transform derives world and local
 * poses from its parent. Expected vectors are worked out by hand, with forward along +z and right
 * along +x. The Transform test is one running sequence, so each step starts from the pose and
 * parent the step before it left.
 */
#include <gtest/gtest.h>

#include "platform/engine/Math.h"
#include "platform/engine/Scene.h"
#include "support/TestClient.h"

namespace {

void ExpectNear(const Vector3& actual, const Vector3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

TEST(Math, EulerAnglesTurnAsTheGameExpectsAndRoundTrip) {
    struct Case {
        Vector3 Degrees;
        Vector3 ForwardBecomes;
    };
    Case cases[] = {
        {{0, 90, 0}, {1, 0, 0}},     // a positive yaw turns forward towards right
        {{0, -90, 0}, {-1, 0, 0}},
        {{90, 0, 0}, {0, -1, 0}},    // a positive pitch looks down
        {{0, 180, 0}, {0, 0, -1}},
        {{0, 0, 90}, {0, 0, 1}},     // roll keeps forward
    };
    for (const auto& c : cases) {
        ExpectNear(Math::Euler(c.Degrees) * Math::Forward, c.ForwardBecomes, "forward");
    }
    // Angles come back between 0 and 360, so 350 must not return as -10.
    for (Vector3 degrees : {Vector3(10, 20, 30), Vector3(350, 100, 5), Vector3(45, 270, 0)}) {
        Vector3 back = Math::EulerAngles(Math::Euler(degrees));
        ExpectNear(back, degrees, "round trip");
    }
    EXPECT_FLOAT_EQ(Math::DeltaAngle(350, 10), 20);
    // The shorter way round: 350 - 10 is 340, which wraps to -20.
    EXPECT_FLOAT_EQ(Math::DeltaAngle(10, 350), -20);
    ExpectNear(Math::LookRotation({1, 0, 0}) * Math::Forward, {1, 0, 0}, "look rotation");
}

TEST(Transform, WorldPoseFollowsTheParentsAndReparentingKeepsItWhenAsked) {
    TestClient client;
    Scene& scene = client.GetScene();
    SceneObject* parent = scene.CreateObject("parent");
    SceneObject* child = scene.CreateObject("child", &parent->GetTransform());
    Transform& p = parent->GetTransform();
    Transform& c = child->GetTransform();
    p.SetPosition({10, 0, 0});
    p.SetRotation(Math::Euler(0, 90, 0));
    // The parent's yaw of 90 turns local +z into world +x, so the child lands at 10 + 2 = 12 on x.
    c.SetLocalPosition({0, 0, 2});  // two metres in front of the parent
    ExpectNear(c.Position(), {12, 0, 0}, "child world position");
    ExpectNear(c.Forward(), {1, 0, 0}, "child forward");
    ExpectNear(p.InverseTransformPoint(c.Position()), {0, 0, 2}, "inverse");
    c.SetPosition({10, 5, 0});
    ExpectNear(c.LocalPosition(), {0, 5, 0}, "world set, local derived");

    c.SetParent(nullptr, true);
    ExpectNear(c.Position(), {10, 5, 0}, "kept world pose");
    EXPECT_EQ(p.ChildCount(), 0u);
    c.SetParent(&p, false);
    ExpectNear(c.LocalPosition(), {10, 5, 0}, "kept local pose");
    // The same yaw turns local +x into world -z: (10, 5, 0) becomes (0, 5, -10), and adding the
    // parent's (10, 0, 0) gives this.
    ExpectNear(c.Position(), {10, 5, -10}, "new world pose");
    // The child is under p again, so this would close a loop of parents.
    EXPECT_THROW(p.SetParent(&c), std::logic_error);
}

}  // namespace
