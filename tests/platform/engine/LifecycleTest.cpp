#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneLoader.h"
#include "platform/engine/Templates.h"
#include "platform/engine/Time.h"
#include "support/TestClient.h"

namespace {

std::vector<std::string> calls;

// Writes every callback it receives to `calls` as "<tag>.<callback>".
class Recorder : public Component {
public:
    explicit Recorder(std::string tag = "r") : Tag(std::move(tag)) {}
    std::string Tag;
    void Awake() override { calls.push_back(Tag + ".Awake"); }
    void OnEnable() override { calls.push_back(Tag + ".OnEnable"); }
    void Start() override { calls.push_back(Tag + ".Start"); }
    void Update() override { calls.push_back(Tag + ".Update"); }
    void FixedUpdate() override { calls.push_back(Tag + ".FixedUpdate"); }
    void LateUpdate() override { calls.push_back(Tag + ".LateUpdate"); }
    void OnDisable() override { calls.push_back(Tag + ".OnDisable"); }
    void OnDestroy() override { calls.push_back(Tag + ".OnDestroy"); }
};

// Reads its sibling in Awake: it must already be there.
class NeedsSibling : public Component {
public:
    bool SawSibling = false;
    std::string NameAtAwake;
    void Awake() override {
        SawSibling = GetComponent<Recorder>() != nullptr;
        NameAtAwake = Owner().Name();
    }
};

int Count(const std::string& entry) {
    int n = 0;
    for (auto& c : calls) n += c == entry;
    return n;
}

int IndexOf(const std::string& entry) {
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i] == entry) return static_cast<int>(i);
    return -1;
}

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { calls.clear(); }
    TestClient client;
    Scene& scene() { return client.GetScene(); }
};

TEST_F(Lifecycle, AwakeRunsInsideInstantiateAfterTheTreeIsBuiltAndTheHookRan) {
    Templates::Register("LifecycleProbe", [](SceneObject& root) {
        root.AddComponent<NeedsSibling>();
        root.AddComponent<Recorder>("probe");
        root.GetScene().CreateObject("child", &root.GetTransform())->AddComponent<Recorder>("child");
    });
    SceneObject* object = scene().Instantiate("LifecycleProbe", {1, 2, 3}, Math::Identity(), nullptr,
                                              [](SceneObject& o) { o.SetName("renamed before awake"); });
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->GetComponent<NeedsSibling>()->SawSibling);
    EXPECT_EQ(object->GetComponent<NeedsSibling>()->NameAtAwake, "renamed before awake");
    EXPECT_EQ(calls, (std::vector<std::string>{"probe.Awake", "probe.OnEnable", "child.Awake", "child.OnEnable"}));
    EXPECT_EQ(object->GetTransform().Position(), Vector3(1, 2, 3));
    EXPECT_THROW(scene().Instantiate("NoSuchTemplate", {}, Math::Identity()), std::invalid_argument);
}

TEST_F(Lifecycle, StartRunsOnceBeforeTheFirstUpdateAndWaitsWhileDisabled) {
    SceneObject* object = scene().Instantiate(
        [](SceneObject& o) {
            o.AddComponent<Recorder>("a");
            o.AddComponent<Recorder>("b")->SetEnabled(false);
        },
        "o", {}, Math::Identity());
    auto* second = object->GetComponents<Recorder>()[1];
    client.Step(3);
    EXPECT_EQ(Count("a.Start"), 1);
    EXPECT_LT(IndexOf("a.Start"), IndexOf("a.Update"));
    EXPECT_EQ(Count("b.Start"), 0);
    EXPECT_EQ(Count("b.Update"), 0);
    EXPECT_EQ(Count("b.Awake"), 1);
    second->SetEnabled(true);
    EXPECT_EQ(Count("b.OnEnable"), 1);
    client.Step();
    EXPECT_EQ(Count("b.Start"), 1);
    EXPECT_LT(IndexOf("b.Start"), IndexOf("b.Update"));
    EXPECT_EQ(Count("a.Start"), 1);
}

TEST_F(Lifecycle, EveryActivationCallsOnEnableAndEveryDeactivationOnDisable) {
    SceneObject* parent = scene().CreateObject("parent");
    SceneObject* child = scene().CreateObject("child", &parent->GetTransform());
    child->AddComponent<Recorder>("c");
    struct Case {
        SceneObject* Target;
        bool Active;
        int Enables, Disables;
        bool ChildActive;
    };
    Case steps[] = {
        {parent, false, 1, 1, false},  // parent off: the child goes with it
        {child, false, 1, 1, false},   // already inactive in the hierarchy: nothing happens
        {parent, true, 1, 1, false},   // parent on, child still off itself
        {child, true, 2, 1, true},
        {child, false, 2, 2, false},
        {child, true, 3, 2, true},
    };
    for (const auto& step : steps) {
        step.Target->SetActive(step.Active);
        EXPECT_EQ(Count("c.OnEnable"), step.Enables);
        EXPECT_EQ(Count("c.OnDisable"), step.Disables);
        EXPECT_EQ(child->ActiveInHierarchy(), step.ChildActive);
    }
    // Inactive objects get no updates.
    child->SetActive(false);
    calls.clear();
    client.Step(2);
    EXPECT_EQ(Count("c.Update"), 0);
}

TEST_F(Lifecycle, ComponentsOfAnObjectCreatedInactiveWakeOnFirstActivation) {
    SceneObject* object = scene().CreateObject("o");
    object->SetActive(false);
    object->AddComponent<Recorder>("late");
    EXPECT_EQ(Count("late.Awake"), 0);
    object->SetActive(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"late.Awake", "late.OnEnable"}));
}

// Creates an object from its Update on the first frame.
class Spawner : public Component {
public:
    SceneObject* Spawned = nullptr;
    void Update() override {
        if (!Spawned) {
            calls.push_back("spawner.Update");
            Spawned = GetScene().CreateObject("spawned");
            Spawned->AddComponent<Recorder>("new");
        }
    }
};

TEST_F(Lifecycle, AnObjectCreatedDuringAFrameWakesAtOnceAndUpdatesFromTheNextFrame) {
    scene().CreateObject("spawner")->AddComponent<Spawner>();
    client.Step();
    EXPECT_EQ(calls, (std::vector<std::string>{"spawner.Update", "new.Awake", "new.OnEnable"}));
    calls.clear();
    client.Step();
    ASSERT_GE(IndexOf("new.Update"), 0);
    EXPECT_LT(IndexOf("new.Start"), IndexOf("new.Update"));
}

// Destroys a target from inside its own Update and checks the target still answers.
class Destroyer : public Component {
public:
    Ref<SceneObject> Target;
    bool TargetStillThereInFrame = false;
    void Update() override {
        if (Target) {
            GetScene().Destroy(Target.Get());
            TargetStillThereInFrame = Target.Get() != nullptr;
        }
    }
};

TEST_F(Lifecycle, AnObjectDestroyedInACallbackGoesAtTheEndOfTheFrameAndHandlesReadNull) {
    SceneObject* victim = scene().CreateObject("victim");
    Recorder* recorder = victim->AddComponent<Recorder>("v");
    SceneObject* victimChild = scene().CreateObject("victimChild", &victim->GetTransform());
    victimChild->AddComponent<Recorder>("vc");
    Ref<SceneObject> victimRef(victim);
    Ref<Recorder> recorderRef(recorder);
    Ref<SceneObject> childRef(victimChild);
    client.Step();  // everything started
    // The destroyer comes after the victim, so the victim has already updated this frame.
    auto* destroyer = scene().CreateObject("destroyer")->AddComponent<Destroyer>();
    destroyer->Target = victim;
    calls.clear();
    client.Step();
    EXPECT_TRUE(destroyer->TargetStillThereInFrame);
    EXPECT_EQ(Count("v.OnDisable"), 1);
    EXPECT_EQ(Count("v.OnDestroy"), 1);
    EXPECT_EQ(Count("vc.OnDestroy"), 1);
    EXPECT_LT(IndexOf("v.LateUpdate"), IndexOf("v.OnDestroy")) << "destruction waits for the end of the frame";
    EXPECT_FALSE(victimRef);
    EXPECT_FALSE(recorderRef);
    EXPECT_FALSE(childRef);
    EXPECT_EQ(scene().Find("victim"), nullptr);
    EXPECT_THROW(recorderRef->Tag, std::logic_error);
    calls.clear();
    client.Step();
    EXPECT_TRUE(calls.empty());
}

TEST_F(Lifecycle, DestroyWithADelayWaitsThatMuchGameTime) {
    SceneObject* object = scene().CreateObject("timed");
    Ref<SceneObject> ref(object);
    scene().Destroy(object, 0.5);
    client.Run(0.45);
    EXPECT_TRUE(ref);
    client.Run(0.1);
    EXPECT_FALSE(ref);
}

// Records the frame's order from one place of each kind.
class OrderProbe : public Component {
public:
    bool Armed = false;
    void Update() override {
        if (!Armed) return;
        calls.push_back("Update");
        Invoke([] { calls.push_back("DelayedCall"); }, 0);
        StartRoutine(WaitAFrame());
        Armed = false;
    }
    void FixedUpdate() override {
        if (Armed) calls.push_back("FixedUpdate");
    }
    void LateUpdate() override {
        if (!calls.empty() && calls.back() != "LateUpdate") calls.push_back("LateUpdate");
    }
    Routine WaitAFrame() {
        co_await NextFrame{};
        calls.push_back("RoutineNextFrame");
    }
};

TEST_F(Lifecycle, AFrameRunsPhysicsThenUpdateThenRoutinesThenDelayedCallsThenLateUpdate) {
    auto* probe = scene().CreateObject("probe")->AddComponent<OrderProbe>();
    probe->Armed = true;
    // A frame of 0.05 s holds at least two physics steps.
    client.GetRuntime().Frame(0.05);
    client.GetRuntime().Frame(0.05);
    std::vector<std::string> expected{"FixedUpdate", "FixedUpdate", "Update", "DelayedCall", "LateUpdate",
                                      "RoutineNextFrame", "LateUpdate"};
    EXPECT_EQ(calls, expected);
}

class Thrower : public Component {
public:
    void Update() override { throw std::runtime_error("boom"); }
};

TEST_F(Lifecycle, AnErrorInOneComponentIsLoggedAndTheOthersStillRun) {
    LogCapture log;
    scene().CreateObject("bad")->AddComponent<Thrower>();
    scene().CreateObject("good")->AddComponent<Recorder>("good");
    client.Step();
    EXPECT_EQ(Count("good.Update"), 1);
    EXPECT_TRUE(log.Contains("boom"));
}

PerClient<int> loadsSeen;

TEST_F(Lifecycle, LoadingASceneReplacesItsObjectsAtTheEndOfTheFrameAndKeepsStaticStateAndTime) {
    SceneLoader::Register(0, "LifecycleMenu", [](Scene& s) {
        s.CreateObject("menuThing")->AddComponent<Recorder>("menu");
        ++*loadsSeen;
    });
    SceneLoader::Register(1, "LifecycleMatch", [](Scene& s) {
        auto* a = s.CreateObject("matchThing");
        a->AddComponent<NeedsSibling>();
        a->AddComponent<Recorder>("match");
        ++*loadsSeen;
    });
    ASSERT_TRUE(SceneLoader::LoadSceneNow("LifecycleMenu"));
    client.Run(1.0);
    double before = Time::GameTime();
    calls.clear();
    ASSERT_TRUE(SceneLoader::LoadScene(1));
    EXPECT_NE(scene().Find("menuThing"), nullptr) << "the load waits for the end of the frame";
    client.Step();
    EXPECT_EQ(scene().Find("menuThing"), nullptr);
    SceneObject* matchThing = scene().Find("matchThing");
    ASSERT_NE(matchThing, nullptr);
    EXPECT_TRUE(matchThing->GetComponent<NeedsSibling>()->SawSibling) << "scene objects wake once the scene is built";
    EXPECT_EQ(scene().Name(), "LifecycleMatch");
    EXPECT_EQ(scene().BuildIndex(), 1);
    EXPECT_EQ(Count("menu.OnDestroy"), 1);
    EXPECT_EQ(*loadsSeen, 2);
    EXPECT_GT(Time::GameTime(), before);

    LogCapture log;
    EXPECT_FALSE(SceneLoader::LoadScene("NoSuchScene"));
    EXPECT_TRUE(log.Contains("NoSuchScene"));
}

TEST_F(Lifecycle, ComponentsFoundInChildrenAndParentsRespectActivity) {
    SceneObject* root = scene().CreateObject("root");
    SceneObject* child = scene().CreateObject("child", &root->GetTransform());
    SceneObject* grandChild = scene().CreateObject("grandChild", &child->GetTransform());
    auto* deep = grandChild->AddComponent<Recorder>();
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), deep);
    EXPECT_EQ(deep->GetComponentInParent<Recorder>(), deep);
    EXPECT_EQ(root->GetTransform().Find("child/grandChild"), &grandChild->GetTransform());
    EXPECT_EQ(root->GetTransform().Find("child/missing"), nullptr);
    child->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(true), deep);
    EXPECT_THROW(root->SetLayer(32), std::out_of_range);
}

}  // namespace
