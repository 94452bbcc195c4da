/*
 * Drives an Animator through triggers, bools and bone poses and checks when clip events fire, how
 * parameters behave and which controller data is refused. The fixture gives a scene object an
 * animator with a small controller built from JSON and records event names with their game time.
 * Tests set a parameter, run the client for a while and read that record. The rig tests build
 * their own objects, because they look at transforms instead of events. The data test only parses
 * controllers.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/animation/Animator.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "support/TestClient.h"

namespace {

// Melee lists its events out of time order and puts one exactly at the clip's end, so both
// situations are covered by the tests that use it. RunLoop has two steps per one-second round, at
// 0.1 and 0.6.
std::shared_ptr<const AnimatorController> MeleeController() {
    return AnimatorController::FromJson(nlohmann::json::parse(R"({
        "parameters": [
            {"name": "MeleeAttack", "type": "trigger"},
            {"name": "Run", "type": "bool"},
            {"name": "ItemId", "type": "int"},
            {"name": "MoveX", "type": "float", "default": 0.5}
        ],
        "clips": [
            {"name": "Melee", "trigger": "MeleeAttack", "length": 0.8, "events": [
                {"time": 0.35, "function": "OnAnimationsMeleeAttack"},
                {"time": 0, "function": "OnSwingStart"},
                {"time": 0.8, "function": "OnSwingEnd", "int": 3}
            ]},
            {"name": "RunLoop", "while": "Run", "length": 1, "loop": true, "events": [
                {"time": 0.1, "function": "OnStep"}, {"time": 0.6, "function": "OnStep"}
            ]}
        ]
    })"));
}

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        object = client.GetScene().CreateObject("Character");
        animator = object->Add<Animator>();
        animator->SetController(MeleeController());
        // The returned subscription is kept in a member, since the handler is dropped when the
        // subscription goes away.
        fired = animator->EventFired.Subscribe([this](const AnimationEvent& e) {
            times.emplace_back(e.Function, Time::GameTime());
        });
    }

    // Time of the first matching event, or -1 if there was none. A missing event therefore falls
    // below the lower bound in the timing test.
    double FiredAt(const std::string& function) const {
        for (const auto& [f, t] : times)
            if (f == function) return t;
        return -1;
    }
    int Count(const std::string& function) const {
        int n = 0;
        for (const auto& entry : times) n += entry.first == function;
        return n;
    }

    TestClient client;
    SceneObject* object = nullptr;
    Animator* animator = nullptr;
    std::vector<std::pair<std::string, double>> times;
    // Declared last and so destroyed first: the handler is gone before the vector it writes to and
    // before the client that owns the animator.
    Subscription fired;
};

TEST_F(AnimatorTest, ATriggerFiresItsClipsEventsAtTheirTimes) {
    // Half a second without a trigger shows that nothing plays by itself, and it moves the clock
    // off zero so that times must be taken relative to the start.
    client.Run(0.5);
    EXPECT_TRUE(times.empty());
    double start = Time::GameTime();
    animator->SetTrigger("MeleeAttack");
    client.Run(1.5);
    struct Case {
        const char* Function;
        double After;
    };
    for (Case c : {Case{"OnSwingStart", 0}, Case{"OnAnimationsMeleeAttack", 0.35}, Case{"OnSwingEnd", 0.8}}) {
        SCOPED_TRACE(c.Function);
        EXPECT_EQ(Count(c.Function), 1);
        // The first animation pass is the trigger's own frame; events land within one frame of their time.
        double at = FiredAt(c.Function) - start;
        // The small margin covers rounding only, so an event that comes a frame early fails.
        EXPECT_GE(at, c.After - 1e-9);
        EXPECT_LT(at, c.After + 2 * TestClient::FRAME_TIME);
    }
    EXPECT_FALSE(animator->IsPlaying("Melee"));
}

TEST_F(AnimatorTest, ReceiversByFunctionNameHearOnlyTheirEvent) {
    std::vector<int> ints;
    // The integer given in the JSON, 3 for OnSwingEnd, travels with the event.
    Subscription end = animator->OnEvent("OnSwingEnd", [&](const AnimationEvent& e) { ints.push_back(e.IntParameter); });
    int hits = 0;
    {
        // This subscription lives only to the end of the block. The second swing comes after it,
        // so hits stays at 1 while the outer receiver hears both swings.
        Subscription hit = animator->OnEvent("OnAnimationsMeleeAttack", [&](const AnimationEvent&) { ++hits; });
        animator->SetTrigger("MeleeAttack");
        client.Run(1);
    }
    animator->SetTrigger("MeleeAttack");
    client.Run(1);
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(ints, (std::vector<int>{3, 3}));
}

// After two runs of 0.2 seconds the first swing would have passed its hit at 0.35, but the restart
// put the clip back to zero, so it is only at 0.2. The hit then arrives once, from the second
// swing.
TEST_F(AnimatorTest, ARetriggerRestartsTheClip) {
    animator->SetTrigger("MeleeAttack");
    client.Run(0.2);
    animator->SetTrigger("MeleeAttack");
    client.Run(0.2);
    EXPECT_EQ(Count("OnSwingStart"), 2);
    EXPECT_EQ(Count("OnAnimationsMeleeAttack"), 0);
    client.Run(1);
    EXPECT_EQ(Count("OnAnimationsMeleeAttack"), 1);
}

TEST_F(AnimatorTest, ABoolPlaysALoopingClipWhileItIsTrue) {
    animator->SetBool("Run", true);
    // Steps fall at 0.1, 0.6, 1.1, 1.6 and 2.1 seconds, which makes five; the next would come at
    // 2.6.
    client.Run(2.5);
    EXPECT_EQ(Count("OnStep"), 5);
    animator->SetBool("Run", false);
    client.Run(2);
    EXPECT_EQ(Count("OnStep"), 5);
    EXPECT_FALSE(animator->IsPlaying("RunLoop"));
}

TEST_F(AnimatorTest, ParametersKeepTheirTypesAndUnknownOnesAreRefused) {
    LogCapture log;
    animator->SetInteger("ItemId", 7);
    // Written by hash and read by name further down, so both ways must reach the same parameter.
    animator->SetFloat(Animator::StringToHash("MoveX"), -0.25f);
    animator->SetBool("Run", true);
    EXPECT_EQ(animator->GetInteger(Animator::StringToHash("ItemId")), 7);
    // A float cannot hold this value exactly and would round it to 2147483648, so the test fails
    // if integers pass through a float.
    animator->SetInteger("ItemId", 2147483647);
    EXPECT_EQ(animator->GetInteger("ItemId"), 2147483647);
    animator->SetInteger("ItemId", 7);
    EXPECT_FLOAT_EQ(animator->GetFloat("MoveX"), -0.25f);
    EXPECT_TRUE(animator->GetBool("Run"));
    animator->SetFloat("ItemId", 2);  // wrong type
    animator->SetBool("Missing", true);
    animator->SetBool("Missing", true);
    // Refused writes change nothing: ItemId keeps 7, and Missing reads as false without being
    // created by the writes.
    EXPECT_EQ(animator->GetInteger("ItemId"), 7);
    EXPECT_FALSE(animator->GetBool("Missing"));
    EXPECT_EQ(log.Find("has no such parameter").size(), 2u);
    EXPECT_EQ(Animator::StringToHash("MoveX"), Animator::StringToHash(std::string("Move") + "X"));
    EXPECT_NE(Animator::StringToHash("MoveX"), Animator::StringToHash("MoveY"));
}

// Events sit between the two callbacks, so OnLateFrame can already act on what an event did in the
// same frame.
TEST_F(AnimatorTest, EventsFireAfterOnFrameAndBeforeOnLateFrame) {
    struct Order : Component {
        std::vector<std::string>* Log = nullptr;
        void OnFrame() override { Log->push_back("OnFrame"); }
        void OnLateFrame() override { Log->push_back("OnLateFrame"); }
    };
    std::vector<std::string> order;
    // Log has to be set before the first step, because both callbacks dereference it.
    object->Add<Order>()->Log = &order;
    Subscription s = animator->OnEvent("OnSwingStart", [&](const AnimationEvent&) { order.push_back("event"); });
    client.Step();
    // Drops what the first frame recorded, so that the list holds just the frame of the trigger.
    order.clear();
    animator->SetTrigger("MeleeAttack");
    client.Step();
    EXPECT_EQ(order, (std::vector<std::string>{"OnFrame", "event", "OnLateFrame"}));
}

// After animation every frame, the spine bends by a fixed angle, as the aim rotation does.
class SpineBend : public Component {
public:
    Transform* Bone = nullptr;
    // The bend is applied on top of the rotation the bone has now, so it adds up over frames
    // unless the animation puts the pose back first.
    void OnLateFrame() override { Bone->SetRotation(Math::AngleAxis(10, Math::Right) * Bone->Rotation()); }
};

// Seven frames of a 10 degree bend. With the animator on, the bone returns to its pose before each
// bend and ends 10 degrees off. With it off nothing resets the bone, and the turns add up to 70.
TEST(AnimatorRig, ABoneTurnedInOnLateFrameDoesNotAccumulate) {
    for (bool animated : {true, false}) {
        SCOPED_TRACE(animated);
        TestClient client;
        SceneObject* body = client.GetScene().CreateObject("Body");
        SceneObject* spine = client.GetScene().CreateObject("Spine", &body->GetTransform());
        spine->GetTransform().SetLocalPosition(Vector3(0, 1.2f, 0));
        spine->GetTransform().SetLocalRotation(Math::AngleAxis(5, Math::Up));
        auto* animator = body->Add<Animator>();
        animator->SetController(MeleeController());
        // The spine already has its position and rotation at this point, and that is the pose the
        // animation returns it to.
        animator->SetRig(body->GetTransform());
        if (!animated) animator->SetEnabled(false);
        body->Add<SpineBend>()->Bone = &spine->GetTransform();
        Quaternion rest = spine->GetTransform().LocalRotation();
        client.Step(7);
        Quaternion now = spine->GetTransform().LocalRotation();
        // Angle between two rotations from their dot product. The absolute value is needed because
        // a quaternion and its negative are the same rotation, and the cap at 1 keeps rounding
        // from making acos return NaN.
        float turned = 2 * std::acos(std::min(1.0f, std::fabs(glm::dot(now, rest)))) * Math::Rad2Deg;
        EXPECT_NEAR(turned, animated ? 10 : 70, 1e-2);
        EXPECT_NEAR(glm::length(spine->GetTransform().LocalPosition() - Vector3(0, 1.2f, 0)), 0, 1e-5);
    }
}

TEST(AnimatorRig, SetBonePoseChangesTheAnimatedPose) {
    TestClient client;
    SceneObject* body = client.GetScene().CreateObject("Body");
    SceneObject* arm = client.GetScene().CreateObject("Arm", &body->GetTransform());
    auto* animator = body->Add<Animator>();
    animator->AddBone(arm->GetTransform());
    animator->SetBonePose(arm->GetTransform(), Vector3(1, 0, 0), Math::AngleAxis(30, Math::Up));
    // A position written by hand is overwritten in the next frame by the bone pose, so x ends at 1
    // and not 5.
    arm->GetTransform().SetLocalPosition(Vector3(5));
    client.Step();
    EXPECT_EQ(arm->GetTransform().LocalPosition(), Vector3(1, 0, 0));
    EXPECT_NEAR(arm->GetTransform().LocalEulerAngles().y, 30, 1e-3);
    EXPECT_EQ(animator->BoneCount(), 1u);
}

TEST(AnimatorControllerData, BadDataIsRefusedWithTheFault) {
    struct Case {
        const char* Json;
        const char* Fault;
    };
    // Each text breaks a rule and is paired with a piece of the expected message. For example, an
    // event at time 2 lies outside a clip of length 1, and a default of 1e12 does not fit an int,
    // whose largest value is 2147483647.
    const Case cases[] = {
        {R"({"clips":[{"name":"A","trigger":"T"}],"parameters":[{"name":"T","type":"trigger"}]})", "\"length\" is missing"},
        {R"({"clips":[{"name":"A","trigger":"T","length":-1}],"parameters":[{"name":"T","type":"trigger"}]})", "length must be"},
        {R"({"clips":[{"name":"A","trigger":"T","length":1,"events":[{"time":2,"function":"F"}]}],"parameters":[{"name":"T","type":"trigger"}]})", "outside the clip"},
        {R"({"parameters":[{"name":"T","type":"vector"}]})", "unknown parameter type"},
        {R"({"clips":[{"name":"A","length":1}]})", "either a trigger or a bool"},
        {R"({"clips":[{"name":"A","trigger":"T","length":1}],"parameters":[{"name":"T","type":"bool"}]})", "no trigger parameter"},
        {R"({"parameters":[{"name":"T","type":"bool"},{"name":"T","type":"int"}]})", "declared twice"},
        {R"({"clips":[{"name":"A","trigger":"T","length":"long"}],"parameters":[{"name":"T","type":"trigger"}]})", "wrong type"},
        {R"([1, 2])", "not an object"},
        {R"({"parameters":[{"name":"N","type":"int","default":1e12}]})", "int default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Json);
        try {
            // All the texts are valid JSON, so parse succeeds and the refusal has to come from
            // FromJson. A parse error would have another type and would not be caught below.
            AnimatorController::FromJson(nlohmann::json::parse(c.Json));
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.Fault), std::string::npos) << error.what();
        }
    }
}

}  // namespace
