#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/animation/AnimatorController.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"

class SceneObject;
struct AnimatorRegistry;

// An animation event as a clip fires it.
struct AnimationEvent {
    std::string Function;
    std::string Clip;
    float Time = 0;
    std::string StringParameter;
    int IntParameter = 0;
    float FloatParameter = 0;
};

// Keeps bool, trigger, int and float parameters and plays the clips of its
// controller from them. Every frame, after delayed calls and before
// OnLateFrame, it advances the clips, fires their events and gives every bone
// of its rig its animated local pose back, so that a OnLateFrame that turns a
// bone starts from the animation each frame.
class Animator : public Component {
public:
    Animator();
    ~Animator() override;

    // A stable id for a parameter name, the same in every run and client.
    static int StringToHash(std::string_view name);

    void SetController(std::shared_ptr<const AnimatorController> controller);
    const AnimatorController* Controller() const { return controller_.get(); }
    float Speed = 1;

    // Parameters by name or id. An unknown one is refused with a warning (once per id).
    void SetBool(std::string_view name, bool value) { SetBool(StringToHash(name), value); }
    void SetBool(int id, bool value);
    bool GetBool(std::string_view name) const { return GetBool(StringToHash(name)); }
    bool GetBool(int id) const;
    void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name)); }
    void SetTrigger(int id);
    void ResetTrigger(std::string_view name) { ResetTrigger(StringToHash(name)); }
    void ResetTrigger(int id);
    void SetInteger(std::string_view name, int value) { SetInteger(StringToHash(name), value); }
    void SetInteger(int id, int value);
    int GetInteger(std::string_view name) const { return GetInteger(StringToHash(name)); }
    int GetInteger(int id) const;
    void SetFloat(std::string_view name, float value) { SetFloat(StringToHash(name), value); }
    void SetFloat(int id, float value);
    float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name)); }
    float GetFloat(int id) const;

    bool IsPlaying(std::string_view clip) const;
    // Seconds since the clip started (within the loop for a looping clip); -1 when it is not playing.
    float ClipTime(std::string_view clip) const;

    // Calls `receiver` for every event with this function name, while the subscription lives.
    [[nodiscard]] Subscription OnEvent(std::string function, std::function<void(const AnimationEvent&)> receiver);
    // Raised for every event fired, after its receivers.
    Event<const AnimationEvent&> EventFired;

    // The bones of the rig keep the local pose they have now as their animated pose.
    void AddBone(Transform& bone);
    // Every descendant of `root` (not the root) becomes a bone.
    void SetRig(Transform& root);
    // Changes a bone's animated pose (what a clip's curves would give).
    void SetBonePose(Transform& bone, const Vector3& localPosition, const Quaternion& localRotation);
    size_t BoneCount() const { return bones_.size(); }

    // One animation pass; the runtime calls it every frame.
    void Advance(float deltaTime);

protected:
    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend struct AnimatorRegistry;

    struct Value {
        AnimatorController::ParameterType Type;
        float Number = 0;  // bool and trigger as 0 or 1, float as it is
        int Integer = 0;
    };
    struct Playing {
        const AnimatorController::Clip* Clip;
        float Time;
        bool Fresh;  // events at time 0 are still to fire
    };
    struct Bone {
        Ref<SceneObject> Object;
        Vector3 Position;
        Quaternion Rotation;
    };

    Value* Find(int id, AnimatorController::ParameterType type, const char* what);
    const Value* Find(int id, AnimatorController::ParameterType type) const;
    void Start(const AnimatorController::Clip& clip);
    void Fire(const AnimatorController::Clip& clip, const AnimatorController::EventKey& key);

    std::shared_ptr<const AnimatorController> controller_;
    std::unordered_map<int, Value> values_;
    std::vector<Playing> playing_;
    std::vector<Bone> bones_;
    struct Receiver {
        std::string Function;
        std::function<void(const AnimationEvent&)> Call;
        bool Active;
    };
    std::vector<std::shared_ptr<Receiver>> receivers_;
    mutable std::unordered_set<int> warned_;
    AnimatorRegistry* registry_ = nullptr;
};
