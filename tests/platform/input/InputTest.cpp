/*
 * Checks the input state that game code reads through the static Input calls, fed by a provider
 * that is polled once a frame. A test scripts keys, axes or touches, steps the client, then reads
 * the state of the frame just run; a scripted change is not visible before that step. "Down" and
 * "up" come from comparing a frame with the one before it. Further tests cover replacing the
 * provider, separate input for each client, key names and the input kind of each platform.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Runtime.h"
#include "platform/input/Input.h"
#include "platform/input/Platform.h"
#include "platform/input/ScriptedInputProvider.h"
#include "support/ClientCluster.h"
#include "support/TestClient.h"

namespace {

// Writes down what game code sees of one key in its OnPhysicsStep and OnFrame.
class KeyWatcher : public Component {
public:
    struct Seen {
        bool Held, Down, Up;
    };
    explicit KeyWatcher(KeyCode key) : key_(key) {}
    // Physics steps and frames go into separate lists because their numbers differ: a frame may
    // hold no step or several.
    void OnPhysicsStep() override { InStep.push_back(Look()); }
    void OnFrame() override { InFrame.push_back(Look()); }
    std::vector<Seen> InStep;
    std::vector<Seen> InFrame;

private:
    Seen Look() const { return {Input::GetKey(key_), Input::GetKeyDown(key_), Input::GetKeyUp(key_)}; }
    KeyCode key_;
};

class InputTest : public testing::Test {
protected:
    // The test keeps its own pointer to the provider, so it can go on scripting after handing it
    // over.
    void SetUp() override { Input::SetProvider(script_); }

    TestClient client_;
    std::shared_ptr<ScriptedInputProvider> script_ = std::make_shared<ScriptedInputProvider>();
};

TEST_F(InputTest, AKeyIsDownOnItsFirstFrameHeldWhileHeldAndUpOnTheFrameAfterRelease) {
    auto* watcher = client_.GetScene().CreateObject("watcher")->Add<KeyWatcher>(KeyCode::W);
    struct FrameCase {
        void (*Script)(ScriptedInputProvider&);
        bool Held, Down, Up;
    };
    // One row per frame, in order; each relies on the key state left by the rows above. The last
    // press shows that "down" comes again after a full release.
    const FrameCase frames[] = {
        {[](ScriptedInputProvider&) {}, false, false, false},
        {[](ScriptedInputProvider& s) { s.Press(KeyCode::W); }, true, true, false},
        {[](ScriptedInputProvider&) {}, true, false, false},
        {[](ScriptedInputProvider& s) { s.Press(KeyCode::W); }, true, false, false},  // pressing again changes nothing
        {[](ScriptedInputProvider& s) { s.Release(KeyCode::W); }, false, false, true},
        {[](ScriptedInputProvider&) {}, false, false, false},
        {[](ScriptedInputProvider& s) { s.Press(KeyCode::W); }, true, true, false},
    };
    // 1/30 s frames, so every frame has a physics step (0.02 s) in it.
    client_.GetRuntime().SetFixedFrameTime(1.0 / 30);
    for (size_t i = 0; i < std::size(frames); ++i) {
        // The script must run before the step, since the frame polls the provider as it runs.
        frames[i].Script(*script_);
        client_.Step();
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(Input::GetKey(KeyCode::W), frames[i].Held);
        EXPECT_EQ(Input::GetKeyDown(KeyCode::W), frames[i].Down);
        EXPECT_EQ(Input::GetKeyUp(KeyCode::W), frames[i].Up);
        // Physics steps and updates of the same frame see the same, fresh state.
        ASSERT_EQ(watcher->InFrame.size(), i + 1);
        EXPECT_EQ(watcher->InFrame[i].Down, frames[i].Down);
        EXPECT_EQ(watcher->InFrame[i].Up, frames[i].Up);
        // InStep cannot be indexed by frame: a frame of 0.033 s holds one or two steps of 0.02 s.
        // The last entry is the newest step, which belongs to this frame.
        ASSERT_FALSE(watcher->InStep.empty());
        EXPECT_EQ(watcher->InStep.back().Held, frames[i].Held);
        EXPECT_EQ(watcher->InStep.back().Down, frames[i].Down);
    }
    EXPECT_FALSE(Input::GetKey(KeyCode::S));
}

TEST_F(InputTest, ATapIsHeldForExactlyTheNextFrame) {
    // The tap is held in the first frame, up in the second and gone in the third, with no Release
    // from the script.
    script_->Tap(KeyCode::Space);
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));  // not before the frame polls it
    client_.Step();
    EXPECT_TRUE(Input::GetKey(KeyCode::Space));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    client_.Step();
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
    client_.Step();
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Space));

    // A tap of a key that is held adds nothing, and does not end the hold.
    script_->Press(KeyCode::E);
    client_.Step();
    script_->Tap(KeyCode::E);
    client_.Step();
    // The second step matters: a tap that wrongly ended the hold would show its release one frame
    // after it was seen.
    client_.Step();
    EXPECT_TRUE(Input::GetKey(KeyCode::E));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::E));
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::E));
}

TEST_F(InputTest, MouseButtonsAreAlsoTheirMouseKeys) {
    // Button 0 is set as a button and button 1 as a key, so the checks below cover both directions
    // of the link.
    script_->SetMouseButton(0, true);
    script_->Press(KeyCode::Mouse1);
    client_.Step();
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetKey(KeyCode::Mouse0));
    EXPECT_TRUE(Input::GetMouseButton(1));
    EXPECT_FALSE(Input::GetMouseButton(2));
    script_->SetMouseButton(0, false);
    client_.Step();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Mouse0));
    // Button 1 is still held through its key, so releasing button 0 must not show here.
    EXPECT_FALSE(Input::GetMouseButtonUp(1));
    // Buttons outside the mouse's are never held, and a script cannot press one.
    for (int button : {-1, MOUSE_BUTTON_COUNT, 1000}) {
        EXPECT_FALSE(Input::GetMouseButton(button));
        EXPECT_FALSE(Input::GetMouseButtonDown(button));
        // Reading an unknown button quietly gives false, but scripting one throws, so a mistake in
        // a test shows at once.
        EXPECT_THROW(script_->SetMouseButton(button, true), std::out_of_range);
    }
    // A key value past the last one also reads as not held.
    EXPECT_FALSE(Input::GetKey(static_cast<KeyCode>(KEY_CODE_COUNT + 3)));
}

TEST_F(InputTest, AxesAndTheMousePositionAreThisFramesValues) {
    script_->SetAxis("Mouse X", 0.5f);
    script_->SetAxis("Mouse Y", -2.0f);
    script_->SetMousePosition({640, 360});
    // The values wait in the provider until a frame polls it.
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f);
    client_.Step();
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0.5f);
    EXPECT_EQ(Input::GetAxis("Mouse Y"), -2.0f);
    // An axis that was never set reads as 0.
    EXPECT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0.0f);
    EXPECT_EQ(Input::MousePosition(), Vector2(640, 360));
    // A value that is not a number never reaches the game.
    script_->SetAxis("Mouse X", std::numeric_limits<float>::quiet_NaN());
    client_.Step();
    // The NaN becomes 0; the 0.5 from the frame before is not kept.
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f);
}

TEST_F(InputTest, TouchesKeepFingerIdPhaseAndPosition) {
    script_->SetTouches({{3, TouchPhase::Began, {100, 200}, {0, 0}}, {7, TouchPhase::Moved, {50, 60}, {4, -2}}});
    client_.Step();
    ASSERT_EQ(Input::TouchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).FingerId, 3);
    EXPECT_EQ(Input::GetTouch(0).Phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).Position, Vector2(100, 200));
    EXPECT_EQ(Input::GetTouch(1).FingerId, 7);
    EXPECT_EQ(Input::GetTouch(1).Phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(1).DeltaPosition, Vector2(4, -2));
    EXPECT_EQ(Input::Touches().size(), 2u);
    // The nearest indexes on either side of the valid 0 and 1.
    for (int index : {-1, 2}) {
        // Caught by hand because EXPECT_THROW would check the type but not the message, which
        // names the index and the number of touches.
        try {
            Input::GetTouch(index);
            ADD_FAILURE() << "no error for touch " << index;
        } catch (const std::out_of_range& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Input::GetTouch - index " + std::to_string(index) + " is out of range (2 touches this frame)");
        }
    }

    // The new list replaces the old one, so finger 7 moves from index 1 to index 0. Code that
    // follows a finger must go by FingerId, not by index.
    script_->SetTouches({{7, TouchPhase::Ended, {54, 58}, {4, -2}}});
    client_.Step();
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).FingerId, 7);
    EXPECT_EQ(Input::GetTouch(0).Phase, TouchPhase::Ended);
    script_->SetTouches({});
    client_.Step();
    EXPECT_EQ(Input::TouchCount(), 0);
    EXPECT_THROW(Input::GetTouch(0), std::out_of_range);
}

// Counts its polls; holds W while it exists.
class CountingProvider : public InputProvider {
public:
    // Sets the key on every poll and never releases it, so W stays held until another provider
    // takes over or the provider is removed.
    void Poll(InputFrame& frame) override {
        ++Polls;
        frame.SetKey(KeyCode::W, true);
    }
    int Polls = 0;
};

TEST_F(InputTest, AReplacedProviderIsPolledOnceAFrameAndRemovingItClearsTheState) {
    auto counting = std::make_shared<CountingProvider>();
    Input::SetProvider(counting);
    // Setting the same provider twice must not have it polled twice: three frames still give three
    // polls.
    Input::SetProvider(counting);
    client_.Step(3);
    EXPECT_EQ(counting->Polls, 3);
    EXPECT_TRUE(Input::GetKey(KeyCode::W));
    // W went down in the first of the three frames, so by the third it is merely held.
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::W));

    // The hold carries over a change of provider without a second "down".
    script_->Press(KeyCode::W);
    Input::SetProvider(script_);
    client_.Step();
    // The count stands still, which shows that the replaced provider is no longer polled.
    EXPECT_EQ(counting->Polls, 3);
    EXPECT_TRUE(Input::GetKey(KeyCode::W));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::W));

    Input::SetProvider(nullptr);
    // Checked before the next step: removing the provider clears the held keys at once, without
    // waiting for a frame.
    EXPECT_FALSE(Input::GetKey(KeyCode::W));
    client_.Step();
    EXPECT_FALSE(Input::GetKey(KeyCode::W));
    EXPECT_EQ(Input::Provider(), nullptr);
}

// Does not use the fixture, whose SetUp would install a provider.
TEST(Input, WithoutAProviderNothingIsHeld) {
    TestClient client;
    client.Step();
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f);
    EXPECT_EQ(Input::TouchCount(), 0);
    EXPECT_THROW(Input::GetTouch(0), std::out_of_range);
}

TEST(Input, EachClientHasItsOwnInput) {
    // Three clients but two scripts: client 2 has no provider and shows that input does not leak
    // to a client without one.
    ClientCluster cluster(3);
    std::vector<std::shared_ptr<ScriptedInputProvider>> scripts;
    for (int i = 0; i < 2; ++i) {
        scripts.push_back(std::make_shared<ScriptedInputProvider>());
        // Input works on the current client, so the provider has to be set while client i is the
        // current one.
        cluster.With(i, [&] { Input::SetProvider(scripts.back()); });
    }
    scripts[0]->Press(KeyCode::W);
    scripts[0]->SetTouches({{1, TouchPhase::Began, {1, 1}, {0, 0}}});
    scripts[1]->SetAxis("Mouse X", 3);
    cluster.Step();
    cluster.With(0, [] {
        EXPECT_TRUE(Input::GetKeyDown(KeyCode::W));
        EXPECT_EQ(Input::TouchCount(), 1);
        EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f);
    });
    cluster.With(1, [] {
        EXPECT_FALSE(Input::GetKey(KeyCode::W));
        EXPECT_EQ(Input::TouchCount(), 0);
        EXPECT_EQ(Input::GetAxis("Mouse X"), 3.0f);
    });
    cluster.With(2, [] {
        EXPECT_FALSE(Input::GetKey(KeyCode::W));
        EXPECT_EQ(Input::GetAxis("Mouse X"), 0.0f);
    });
    scripts[0]->Release(KeyCode::W);
    cluster.Step();
    cluster.With(0, [] { EXPECT_TRUE(Input::GetKeyUp(KeyCode::W)); });
    // Client 1 never held W, so the release on client 0 must not appear as its own.
    cluster.With(1, [] { EXPECT_FALSE(Input::GetKeyUp(KeyCode::W)); });
}

TEST(KeyCode, NamesRoundTripForEveryKey) {
    // Relies on the key values running from 0 to KEY_CODE_COUNT - 1 without gaps; a gap would give
    // an empty name and stop the test.
    for (size_t i = 0; i < KEY_CODE_COUNT; ++i) {
        auto key = static_cast<KeyCode>(i);
        ASSERT_FALSE(KeyCodeName(key).empty()) << i;
        EXPECT_EQ(KeyCodeFromName(KeyCodeName(key)), key) << KeyCodeName(key);
    }
    EXPECT_EQ(KeyCodeName(KeyCode::Alpha1), "Alpha1");
    // Names are matched with their case, and an unknown name gives no value instead of a default
    // key.
    EXPECT_EQ(KeyCodeFromName("space"), std::nullopt);
    EXPECT_EQ(KeyCodeName(static_cast<KeyCode>(KEY_CODE_COUNT)), "");
}

TEST(Platform, EachPlatformKindHasItsInputKind) {
    // A platform added to PlatformKind is not picked up by itself; it needs its own row here to be
    // checked.
    const struct {
        PlatformKind Platform;
        InputKind Expected;
    } table[] = {
        {PlatformKind::WindowsPlayer, InputKind::Desktop},
        {PlatformKind::Editor, InputKind::Desktop},
        {PlatformKind::LinuxPlayer, InputKind::Desktop},
        {PlatformKind::Android, InputKind::Touch},
        {PlatformKind::IPhonePlayer, InputKind::Touch},
        {PlatformKind::OSXPlayer, InputKind::Desktop},
    };
    // The number after a failure is the platform's enum value, which tells the rows apart.
    for (const auto& row : table) EXPECT_EQ(InputKindFor(row.Platform), row.Expected) << static_cast<int>(row.Platform);
}

}  // namespace
