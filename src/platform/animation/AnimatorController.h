#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// What an animator plays, as data: its parameters and its clips. A clip
// starts when its trigger is set (or plays, looping, while its bool is
// true) and fires its events at set times after it starts.
class AnimatorController {
public:
    enum class ParameterType { Bool, Trigger, Int, Float };

    struct Parameter {
        std::string Name;
        ParameterType Type = ParameterType::Bool;
        float Default = 0;
    };
    struct EventKey {
        float Time = 0;  // seconds after the clip starts
        std::string Function;
        std::string StringParameter;
        int IntParameter = 0;
        float FloatParameter = 0;
    };
    struct Clip {
        std::string Name;
        // A trigger parameter that starts the clip, or a bool that plays it while true.
        std::string Trigger;
        std::string WhileBool;
        float Length = 1;
        bool Loop = false;
        std::vector<EventKey> Events;  // by time
    };

    std::vector<Parameter> Parameters;
    std::vector<Clip> Clips;

    const Parameter* FindParameter(const std::string& name) const;
    const Clip* FindClip(const std::string& name) const;

    // Checks the data (names, types, times within the clip, a start for every
    // clip) and throws std::invalid_argument naming the fault; sorts the events.
    void Validate();

    // {"parameters":[{"name":"MeleeAttack","type":"trigger"}],
    //  "clips":[{"name":"Melee","trigger":"MeleeAttack","length":0.8,
    //            "events":[{"time":0.35,"function":"OnAnimationsMeleeAttack"}]}]}
    // Refused (std::invalid_argument) when a field is missing, of the wrong type or out of range.
    static std::shared_ptr<const AnimatorController> FromJson(const nlohmann::json& json);
};
