/*
 * Checks how a camera maps between world points, screen pixels, rays and matrices. The fixture
 * gives each test its own client with one camera at a fixed pose, and FromCamera turns offsets
 * along the camera's axes into world points to feed in. Screen results hold pixels in x and y,
 * counted from the bottom-left corner, and depth along the forward axis in z. Tests of other lens
 * or pixel settings write the camera's fields first and then call it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/Camera.h"
#include "platform/engine/Scene.h"
#include "support/TestClient.h"

namespace {

// Half the angle is used because the view opens equally above and below its centre line: at depth
// 10 the top edge is 10 * 0.577 = 5.77 up.
const float TAN_HALF_FOV = std::tan(30.0f * Math::Deg2Rad);  // the default 60 degree field of view
// Multiplies a vertical half extent into the horizontal one: at depth 10 the right edge is 5.77 *
// 1.778 = 10.26 to the side.
const float ASPECT = 1280.0f / 720.0f;

// Uses EXPECT rather than ASSERT, so a wrong x doesn't hide the state of y and z. Failures are
// reported at these lines, which is why callers in loops add a SCOPED_TRACE.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A camera at (10, 2, -5) turned 90 degrees right: its forward is world +x,
// its right world -z and its up world +y.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        object = client.GetScene().CreateObject("Camera");
        object->GetTransform().SetPositionAndRotation(POSITION, Math::Euler(0, 90, 0));
        camera = object->Add<Camera>();
    }
    // A world point from coordinates along the camera's right, up and forward.
    Vector3 FromCamera(float right, float up, float forward) const {
        // For example, FromCamera(1, 2, 3) is (10 + 3, 2 + 2, -5 - 1) = (13, 4, -6).
        return POSITION + right * Vector3(0, 0, -1) + up * Vector3(0, 1, 0) + forward * Vector3(1, 0, 0);
    }

    const Vector3 POSITION{10, 2, -5};
    TestClient client;
    SceneObject* object = nullptr;
    Camera* camera = nullptr;
};

TEST_F(CameraTest, WorldPointsLandWhereTheViewShowsThem) {
    struct Case {
        std::string Name;
        Vector3 Local;  // right, up, forward of the camera
        Vector3 Screen;
    };
    // The offsets that touch the view's edges at depth 10. At depth 20 the same offsets reach only
    // halfway to the edge, hence 960 and 540 in that case.
    const float rightEdge = 10 * TAN_HALF_FOV * ASPECT;
    const float topEdge = 10 * TAN_HALF_FOV;
    // The sideways case works out as 3 / 25.66 * 640 = 74.8 pixels right of 640 and 1 / 14.43 *
    // 360 = 24.9 below 360. Behind the camera the division by a negative depth flips both offsets,
    // so half right and half up gives 640 - 320 and 360 - 180.
    const std::vector<Case> cases{
        {"straight ahead is the centre", {0, 0, 10}, {640, 360, 10}},
        {"far ahead is still the centre", {0, 0, 900}, {640, 360, 900}},
        {"right edge", {rightEdge, 0, 10}, {1280, 360, 10}},
        {"left edge", {-rightEdge, 0, 10}, {0, 360, 10}},
        {"top edge", {0, topEdge, 10}, {640, 720, 10}},
        {"bottom-left corner", {-rightEdge, -topEdge, 10}, {0, 0, 10}},
        {"halfway up and right", {rightEdge / 2, topEdge / 2, 10}, {960, 540, 10}},
        {"the same direction twice as far", {rightEdge, topEdge, 20}, {960, 540, 20}},
        {"depth ignores the sideways offset", {3, -1, 25}, {640 + 3 / (25 * TAN_HALF_FOV * ASPECT) * 640,
                                                           360 - 1 / (25 * TAN_HALF_FOV) * 360, 25}},
        {"behind has negative depth", {0, 0, -10}, {640, 360, -10}},
        {"behind and right is mirrored", {rightEdge / 2, topEdge / 2, -10}, {320, 180, -10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ExpectNear(camera->WorldToScreenPoint(FromCamera(c.Local.x, c.Local.y, c.Local.z)), c.Screen, 0.01f);
    }
}

TEST_F(CameraTest, PointsRightAndAboveLandRightAndAboveTheCentre) {
    // The offsets are written as plain world axes instead of going through FromCamera, so a wrong
    // sign in that helper can't cancel out a wrong sign in the camera. Expected x is about 640 +
    // 640 / 20.53 = 671.
    Vector3 right = camera->WorldToScreenPoint(POSITION + Vector3(20, 0, -1));  // world -z is the camera's right
    Vector3 above = camera->WorldToScreenPoint(POSITION + Vector3(20, 1, 0));
    EXPECT_GT(right.x, 640);
    EXPECT_NEAR(right.y, 360, 0.01f);
    EXPECT_GT(above.y, 360);
    EXPECT_NEAR(above.x, 640, 0.01f);
}

TEST_F(CameraTest, UsesTheWorldPoseOfAParentedObject) {
    SceneObject* rig = client.GetScene().CreateObject("Rig");
    rig->GetTransform().SetPositionAndRotation({0, 5, 0}, Math::Euler(0, 90, 0));
    object->GetTransform().SetParent(&rig->GetTransform(), false);
    // Local position and rotation are both written after parenting, so the pose the fixture gave
    // the object no longer counts.
    object->GetTransform().SetLocalPosition({0, 0, 3});  // 3 along the rig's forward: world (3, 5, 0)
    object->GetTransform().SetLocalRotation(Math::Euler(0, -90, 0));  // facing world +z again

    ExpectNear(camera->WorldToScreenPoint({3, 5, 10}), {640, 360, 10}, 0.01f);
    // With the turns cancelled the camera's right is world +x, so one unit right at depth 10 lands
    // at 640 + 640 / 10.26, about 702.
    ExpectNear(camera->WorldToScreenPoint({4, 5, 10}), {640 + 1 / (10 * TAN_HALF_FOV * ASPECT) * 640, 360, 10}, 0.01f);
}

TEST_F(CameraTest, RayThroughTheCentreIsTheForward) {
    Ray ray = camera->ScreenPointToRay({640, 360});
    ExpectNear(ray.Direction, {1, 0, 0}, 1e-5f);
    ExpectNear(ray.Origin, POSITION + Vector3(camera->NearClipPlane, 0, 0), 1e-5f);
    // Distance along the ray counts from its origin on the near plane, not from the camera, so the
    // near distance is added to the 10.
    ExpectNear(ray.GetPoint(10), POSITION + Vector3(10 + camera->NearClipPlane, 0, 0), 1e-4f);
}

TEST_F(CameraTest, RaysStartOnTheNearPlaneAndPassThroughTheirPixel) {
    const std::vector<Vector2> pixels{{0, 0}, {1280, 720}, {0, 720}, {1280, 0}, {640, 360}, {100, 650}, {1000.5f, 33}};
    for (const Vector2& pixel : pixels) {
        SCOPED_TRACE(testing::Message() << pixel.x << "," << pixel.y);
        Ray ray = camera->ScreenPointToRay(pixel);
        EXPECT_NEAR(glm::length(ray.Direction), 1, 1e-5f);
        // Depth equals the near distance even for corner pixels, so origins lie on a flat plane
        // and not at an equal distance from the camera.
        ExpectNear(camera->WorldToScreenPoint(ray.Origin), {pixel.x, pixel.y, camera->NearClipPlane}, 0.01f);
        // Points farther along must stay on the same pixel while their depth grows, which ties the
        // ray's direction to the projection.
        for (float distance : {1.0f, 40.0f, 700.0f}) {
            Vector3 screen = camera->WorldToScreenPoint(ray.GetPoint(distance));
            EXPECT_NEAR(screen.x, pixel.x, 0.02f);
            EXPECT_NEAR(screen.y, pixel.y, 0.02f);
            EXPECT_GT(screen.z, camera->NearClipPlane);
        }
    }
}

TEST_F(CameraTest, ScreenToWorldUndoesWorldToScreen) {
    // FromCamera(2, -2, -15) and the world origin lie behind the camera, so the way back must also
    // undo the mirroring that a negative depth causes.
    const std::vector<Vector3> points{FromCamera(0, 0, 5), FromCamera(-7, 3, 40), FromCamera(2, -2, -15),
                                      {0, 0, 0}, {100, -30, 250}};
    for (const Vector3& world : points) {
        SCOPED_TRACE(testing::Message() << world.x << "," << world.y << "," << world.z);
        ExpectNear(camera->ScreenToWorldPoint(camera->WorldToScreenPoint(world)), world, 1e-3f);
    }
    // The z of the input chooses the depth. Without it a pixel would stand for a whole line of
    // world points.
    ExpectNear(camera->ScreenToWorldPoint({640, 360, 12}), FromCamera(0, 0, 12), 1e-4f);
}

TEST_F(CameraTest, MatricesProjectLikeWorldToScreenPoint) {
    // Every setting differs from the value the other tests rely on, so a matrix built from fixed
    // defaults would show up here.
    camera->NearClipPlane = 0.5f;
    camera->FarClipPlane = 200;
    camera->FieldOfView = 45;
    camera->PixelWidth = 800;
    camera->PixelHeight = 600;
    const glm::mat4 viewProjection = camera->ProjectionMatrix() * camera->ViewMatrix();
    for (const Vector3& world : {FromCamera(0, 0, 10), FromCamera(4, -2, 30), FromCamera(-1, 1, 3)}) {
        glm::vec4 clip = viewProjection * glm::vec4(world, 1);
        Vector3 expected = camera->WorldToScreenPoint(world);
        // Dividing by w gives -1..1 across the screen, which is shifted and scaled to pixels: 0
        // becomes (0 + 1) * 0.5 * 800 = 400.
        EXPECT_NEAR((clip.x / clip.w + 1) * 0.5f * 800, expected.x, 0.01f);
        EXPECT_NEAR((clip.y / clip.w + 1) * 0.5f * 600, expected.y, 0.01f);
        EXPECT_NEAR(clip.w, expected.z, 1e-4f);  // eye depth
    }
    // Near and far planes map to the ends of OpenGL's depth range.
    glm::vec4 near = viewProjection * glm::vec4(FromCamera(0, 0, 0.5f), 1);
    glm::vec4 far = viewProjection * glm::vec4(FromCamera(0, 0, 200), 1);
    EXPECT_NEAR(near.z / near.w, -1, 1e-4f);
    EXPECT_NEAR(far.z / far.w, 1, 1e-3f);
}

TEST_F(CameraTest, AspectFollowsThePixelSize) {
    EXPECT_FLOAT_EQ(camera->Aspect(), ASPECT);
    camera->PixelWidth = 600;
    camera->PixelHeight = 800;
    EXPECT_FLOAT_EQ(camera->Aspect(), 0.75f);
}

// Each setting is a value that perspective formulas tend to divide by: height, the tangent of half
// the view angle, and far minus near. The results need not be meaningful, but no infinity or NaN
// may come out.
TEST_F(CameraTest, DegenerateSettingsStillGiveFiniteResults) {
    camera->PixelWidth = 0;
    camera->PixelHeight = -3;
    camera->FieldOfView = 0;
    camera->NearClipPlane = 0;
    camera->FarClipPlane = 0;
    auto finite = [](const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    EXPECT_TRUE(std::isfinite(camera->Aspect()));
    EXPECT_TRUE(finite(camera->WorldToScreenPoint(FromCamera(1, 1, 10))));
    EXPECT_TRUE(finite(camera->WorldToScreenPoint(POSITION)));  // in the camera's own plane
    EXPECT_TRUE(finite(camera->ScreenPointToRay({5, 5}).Direction));
    const glm::mat4 projection = camera->ProjectionMatrix();
    // Vector3 takes just the first three components of a column, so w is checked on its own.
    for (int column = 0; column < 4; ++column)
        EXPECT_TRUE(finite(Vector3(projection[column])) && std::isfinite(projection[column].w));
}

// Layer 8 has a distance of its own and layer 9 has none. Numbers -1 and 32 must also give the far
// distance of 800.
TEST_F(CameraTest, LayerCullDistanceFallsBackToTheFarPlane) {
    camera->FarClipPlane = 800;
    camera->LayerCullDistances[8] = 150;
    EXPECT_FLOAT_EQ(camera->CullDistance(8), 150);
    EXPECT_FLOAT_EQ(camera->CullDistance(9), 800);
    EXPECT_FLOAT_EQ(camera->CullDistance(-1), 800);
    EXPECT_FLOAT_EQ(camera->CullDistance(32), 800);
}

}  // namespace
