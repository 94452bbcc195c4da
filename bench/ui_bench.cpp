// What the interface costs per frame: the UI raycast and pointer dispatch
// over a 500-element HUD (ten layers of 25 buttons, each with a label), and
// a whole frame of the match's touch pads on top of it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "hud/MovementVirtualPad.h"
#include "hud/VirtualPad.h"
#include "platform/engine/ClientContext.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInputProvider.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIPointerDispatcher.h"
#include "platform/ui/UIRaycast.h"
#include "platform/ui/UIRect.h"
#include "platform/ui/UIText.h"

namespace {

constexpr int LAYERS = 10;
constexpr int BUTTONS_PER_LAYER = 25;

// Runtime::Current() in the constructor body relies on a client being in force, so the context and
// its scope are set up in the initialiser list. Each benchmark builds its Hud before the timed
// loop, which keeps creation out of the figures.
class Hud {
public:
    Hud() : context_({0, "bench", 1, std::filesystem::temp_directory_path()}), scope_(context_) {
        Scene& scene = Runtime::Current().ActiveScene();
        SceneObject* root = scene.CreateObject("Canvas");
        canvas_ = root->Add<Canvas>();
        Canvas* canvas = canvas_;
        canvas->SetScreenSize({1920, 1080});
        canvas->SetScaleFactor(1.5f);  // 1280 x 720 canvas units
        for (int layer = 0; layer < LAYERS; ++layer) {
            SceneObject* group = scene.CreateObject("Layer", &root->GetTransform());
            UIRect* groupRect = group->Add<UIRect>();
            groupRect->SetAnchors({0, 0}, {1, 1});
            groupRect->SetSize({0, 0});
            ++elements_;
            for (int i = 0; i < BUTTONS_PER_LAYER; ++i) {
                SceneObject* button = scene.CreateObject("Button", &group->GetTransform());
                UIRect* rect = button->Add<UIRect>();
                // A 5 x 5 grid per layer, each layer shifted a little, some buttons turned.
                rect->SetAnchors({0, 0}, {0, 0});
                // The shift per layer is small enough that the buttons of one grid cell overlap
                // through the whole stack. For i = 6 (column 1, row 1) the position is (330, 210)
                // in layer 0 and (393, 255) in layer 9, a move of (63, 45) against a size of 160 x
                // 90.
                rect->SetAnchoredPosition({100.0f + 230.0f * static_cast<float>(i % 5) + 7.0f * static_cast<float>(layer),
                                           80.0f + 130.0f * static_cast<float>(i / 5) + 5.0f * static_cast<float>(layer)});
                rect->SetSize({160, 90});
                // Turns i = 0, 7, 14 and 21 in each layer; i = 6, the button OnButtons() aims at,
                // stays upright.
                rect->SetRotation(i % 7 == 0 ? 15.0f : 0.0f);
                button->Add<UIImage>()->SpriteId = "button";
                button->Add<UIButton>();
                SceneObject* label = scene.CreateObject("Label", &button->GetTransform());
                UIRect* labelRect = label->Add<UIRect>();
                labelRect->SetAnchors({0, 0}, {1, 1});
                labelRect->SetSize({-10, -10});
                labelRect->TakesPointers = true;
                label->Add<UIText>()->SetContent("<color=#FFCC42>Button</color>");
                // The button and its label. With the group counted above, a layer adds 1 + 25 * 2
                // = 51, so ten layers give 510; the canvas object is not counted.
                elements_ += 2;
            }
        }
    }
    int Elements() const { return elements_; }
    Canvas& GetCanvas() const { return *canvas_; }
    // A point on a button of every layer, and one on no button.
    static Vector2 OnButtons() { return {(100 + 230 + 40) * 1.5f, (80 + 130 + 30) * 1.5f}; }
    // In screen pixels, like OnButtons(): divided by the scale factor 1.5 it is about (3.3, 3.3)
    // canvas units, short of the first button at (100, 80).
    static Vector2 OnNothing() { return {5, 5}; }

private:
    // The order matters: scope_ is constructed from context_, and members are destroyed in
    // reverse, so the scope ends while its context still exists.
    ClientContext context_;
    ClientContext::Scope scope_;
    Canvas* canvas_ = nullptr;
    int elements_ = 0;
};

void BM_UIRaycast(benchmark::State& state) {
    Hud hud;
    const Vector2 point = state.range(0) ? Hud::OnButtons() : Hud::OnNothing();
    // Kept outside the loop so its storage can be reused; the hits counter reads what the last
    // raycast left here.
    std::vector<UIRaycastHit> hits;
    for (auto _ : state) {
        UIRaycast::All(point, hits);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["elements"] = hud.Elements();
    state.counters["hits"] = static_cast<double>(hits.size());
}
BENCHMARK(BM_UIRaycast)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// One frame of pointer dispatch: `range(0)` fingers held and dragging, and
// `range(1)` fingers tapping (a down and an up, each with a raycast) every frame.
void BM_PointerDispatchFrame(benchmark::State& state) {
    Hud hud;
    const int dragging = static_cast<int>(state.range(0));
    const int tapping = static_cast<int>(state.range(1));
    std::vector<PointerSample> frame;
    for (int f = 0; f < dragging; ++f) frame.push_back({f, TouchPhase::Began, Hud::OnButtons()});
    // The drags begin before the timed loop, so their first press is not measured. With no
    // dragging fingers this frame is empty.
    UIPointerDispatcher::Dispatch(frame);
    float wobble = 0;
    for (auto _ : state) {
        frame.clear();
        // Runs from 0 to 21 and starts again at 0, so the dragged point changes every frame; 21
        // pixels are 14 canvas units, which keeps it on the same buttons.
        wobble = wobble > 20 ? 0 : wobble + 1;
        for (int f = 0; f < dragging; ++f)
            frame.push_back({f, TouchPhase::Moved, Hud::OnButtons() + Vector2(wobble, static_cast<float>(f))});
        // Ids from 100 keep the tapping fingers apart from the dragging ones, which count from 0.
        for (int f = 0; f < tapping; ++f) frame.push_back({100 + f, TouchPhase::Ended, Hud::OnButtons()});
        UIPointerDispatcher::Dispatch(frame);
    }
    state.counters["elements"] = hud.Elements();
    state.counters["held"] = static_cast<double>(UIPointerDispatcher::PressedPointerCount());
}
BENCHMARK(BM_PointerDispatchFrame)->Args({2, 0})->Args({2, 1})->Args({0, 4})->Unit(benchmark::kMicrosecond);

// One whole client frame with the movement stick and the look pad in front of the HUD, a finger
// dragging on each: input polling, pointer dispatch, both pads following their fingers, the knobs placed.
void BM_TouchPadsFrame(benchmark::State& state) {
    Hud hud;
    Scene& scene = Runtime::Current().ActiveScene();
    auto pad = [&](const char* name, Vector2 position) -> UIRect& {
        SceneObject* o = scene.CreateObject(name, &hud.GetCanvas().Owner().GetTransform());
        UIRect* rect = o->Add<UIRect>();
        rect->SetAnchors({0, 0}, {0, 0});
        rect->SetAnchoredPosition(position);
        rect->SetSize({400, 300});
        return *rect;
    };
    auto image = [&](UIRect& parent) {
        SceneObject* o = scene.CreateObject("Image", &parent.GetTransform());
        o->Add<UIRect>();
        return Ref<UIImage>(o->Add<UIImage>());
    };
    UIRect& moveRect = pad("MovePad", {250, 200});
    auto* move = moveRect.Owner().Add<MovementVirtualPad>();
    move->DynamicSprites = true;
    move->MaxDistance = 90;
    move->RunButtonDistance = 150;
    move->SpriteStart = image(moveRect);
    move->SpriteCurrent = image(moveRect);
    move->SpriteRun = image(moveRect);
    UIRect& lookRect = pad("LookPad", {1000, 400});
    lookRect.Owner().Add<VirtualPad>();
    auto input = std::make_shared<ScriptedInputProvider>();
    Input::SetProvider(input);
    Runtime& runtime = Runtime::Current();
    // Every Step() then advances the game by the same time, however long the frame really took.
    runtime.SetFixedFrameTime(1.0 / 60.0);
    // The pads were placed in canvas units and touches are in screen pixels, hence the factor 1.5:
    // (375, 300) and (1500, 600).
    const Vector2 moveAt = Vector2(250, 200) * 1.5f, lookAt = Vector2(1000, 400) * 1.5f;
    input->SetTouches({{0, TouchPhase::Began, moveAt, {0, 0}}, {1, TouchPhase::Began, lookAt, {0, 0}}});
    // An untimed step delivers the Began touches, so the loop measures drags already under way.
    runtime.Step();
    float wobble = 0;
    for (auto _ : state) {
        // Climbs by 3 from 0 to 201, then restarts. At 201 the stick's finger is about 284 pixels
        // (190 canvas units) out on the diagonal, farther than both MaxDistance and
        // RunButtonDistance, while each finger stays within its 400 x 300 pad.
        wobble = wobble > 200 ? 0 : wobble + 3;
        input->SetTouches({{0, TouchPhase::Moved, moveAt + Vector2(wobble, wobble), {0, 0}},
                           {1, TouchPhase::Moved, lookAt - Vector2(wobble, 0), {0, 0}}});
        runtime.Step();
    }
    state.counters["elements"] = hud.Elements() + 6;
    state.counters["held"] = static_cast<double>(UIPointerDispatcher::PressedPointerCount());
}
BENCHMARK(BM_TouchPadsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
