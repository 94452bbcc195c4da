/*
 * Reads an animator's parameters and clips from JSON and checks that they can be played. FromJson
 * copies fields into a new controller, catching missing or mistyped ones as it goes, and then
 * Validate checks the rules that span several fields, such as a clip naming an existing trigger.
 * Every failure found here goes through one helper that throws, so a caller gets a complete
 * controller or none. Animator relies on these checks when it advances clips.
 */
#include "platform/animation/AnimatorController.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {
// Being noreturn lets functions with a result end in a call to it without a return statement.
[[noreturn]] void Refuse(const std::string& what) { throw std::invalid_argument("AnimatorController - " + what); }

// Names must match exactly; "Bool" is refused.
AnimatorController::ParameterType TypeFromName(const std::string& name) {
    if (name == "bool") return AnimatorController::ParameterType::Bool;
    if (name == "trigger") return AnimatorController::ParameterType::Trigger;
    if (name == "int") return AnimatorController::ParameterType::Int;
    if (name == "float") return AnimatorController::ParameterType::Float;
    Refuse("unknown parameter type \"" + name + "\"");
}

// Turns the JSON library's type errors into the same exception as other faults, with the place in
// the message.
template <class T>
T Read(const nlohmann::json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end()) Refuse(where + ": \"" + key + "\" is missing");
    try {
        return it->get<T>();
    } catch (const nlohmann::json::exception&) {
        Refuse(where + ": \"" + key + "\" has the wrong type");
    }
}

// The fallback covers only an absent key. A key that is present with null or another wrong type is
// still refused.
template <class T>
T ReadOr(const nlohmann::json& object, const char* key, T fallback, const std::string& where) {
    if (!object.contains(key)) return fallback;
    return Read<T>(object, key, where);
}
}  // namespace

// Returns the first match or null. The pointer leads into Parameters and is lost if that list
// changes.
const AnimatorController::Parameter* AnimatorController::FindParameter(const std::string& name) const {
    for (const Parameter& p : Parameters)
        if (p.Name == name) return &p;
    return nullptr;
}

const AnimatorController::Clip* AnimatorController::FindClip(const std::string& name) const {
    for (const Clip& c : Clips)
        if (c.Name == name) return &c;
    return nullptr;
}

// Stops at the first fault, by which time earlier clips may already have their events sorted.
// Parameters come first because the clip checks look them up.
void AnimatorController::Validate() {
    for (size_t i = 0; i < Parameters.size(); ++i) {
        if (Parameters[i].Name.empty()) Refuse("a parameter has no name");
        if (!std::isfinite(Parameters[i].Default)) Refuse("parameter " + Parameters[i].Name + " has a bad default");
        // The bound keeps the float within int range when Animator casts it.
        if (Parameters[i].Type == ParameterType::Int && std::fabs(Parameters[i].Default) > 1.0e9f)
            Refuse("parameter " + Parameters[i].Name + ": an int default must lie within -1e9..1e9");
        // Comparing with earlier entries is enough to catch each pair once. A duplicate would be
        // hidden from FindParameter, and Animator would keep just one value for both.
        for (size_t j = 0; j < i; ++j)
            if (Parameters[j].Name == Parameters[i].Name) Refuse("parameter " + Parameters[i].Name + " is declared twice");
    }
    for (Clip& clip : Clips) {
        if (clip.Name.empty()) Refuse("a clip has no name");
        // Written as a negated condition so that NaN fails too. A length above 0 is essential,
        // since Animator wraps looping clips by subtracting the length and taking the remainder by
        // it.
        if (!(std::isfinite(clip.Length) && clip.Length > 0 && clip.Length <= 3600))
            Refuse("clip " + clip.Name + ": length must be above 0 and at most 3600 s");
        // Equal means both are given or neither is; exactly one must be, because Animator picks
        // the clip's start rule by whether Trigger is empty.
        if (clip.Trigger.empty() == clip.WhileBool.empty())
            Refuse("clip " + clip.Name + ": needs either a trigger or a bool to play it");
        if (!clip.Trigger.empty()) {
            const Parameter* p = FindParameter(clip.Trigger);
            if (!p || p->Type != ParameterType::Trigger) Refuse("clip " + clip.Name + ": " + clip.Trigger + " is no trigger parameter");
        } else {
            const Parameter* p = FindParameter(clip.WhileBool);
            if (!p || p->Type != ParameterType::Bool) Refuse("clip " + clip.Name + ": " + clip.WhileBool + " is no bool parameter");
        }
        for (const EventKey& e : clip.Events) {
            // Both ends are allowed: Animator fires a key at 0 when the clip starts and one at the
            // full length when it ends.
            if (!(std::isfinite(e.Time) && e.Time >= 0 && e.Time <= clip.Length))
                Refuse("clip " + clip.Name + ": an event time lies outside the clip");
            if (e.Function.empty()) Refuse("clip " + clip.Name + ": an event has no function");
        }
        // Animator collects due events in list order, so they must be sorted by time. The stable
        // sort keeps events with equal times in the order they were written.
        std::stable_sort(clip.Events.begin(), clip.Events.end(),
                         [](const EventKey& a, const EventKey& b) { return a.Time < b.Time; });
    }
}

// A missing list simply stays empty, so an empty object gives a controller with no parameters and
// no clips.
std::shared_ptr<const AnimatorController> AnimatorController::FromJson(const nlohmann::json& json) {
    if (!json.is_object()) Refuse("the document is not an object");
    auto controller = std::make_shared<AnimatorController>();
    if (json.contains("parameters")) {
        const auto& list = json.at("parameters");
        if (!list.is_array()) Refuse("\"parameters\" is not a list");
        for (const auto& item : list) {
            if (!item.is_object()) Refuse("a parameter is not an object");
            Parameter p;
            p.Name = Read<std::string>(item, "name", "parameter");
            p.Type = TypeFromName(Read<std::string>(item, "type", "parameter " + p.Name));
            p.Default = ReadOr<float>(item, "default", 0.0f, "parameter " + p.Name);
            controller->Parameters.push_back(std::move(p));
        }
    }
    // Parameter names used by clips are not resolved here but in Validate, once both lists are
    // complete.
    if (json.contains("clips")) {
        const auto& list = json.at("clips");
        if (!list.is_array()) Refuse("\"clips\" is not a list");
        for (const auto& item : list) {
            if (!item.is_object()) Refuse("a clip is not an object");
            Clip c;
            c.Name = Read<std::string>(item, "name", "clip");
            std::string where = "clip " + c.Name;
            c.Trigger = ReadOr<std::string>(item, "trigger", "", where);
            c.WhileBool = ReadOr<std::string>(item, "while", "", where);
            c.Length = Read<float>(item, "length", where);
            c.Loop = ReadOr<bool>(item, "loop", false, where);
            if (item.contains("events")) {
                const auto& events = item.at("events");
                if (!events.is_array()) Refuse(where + ": \"events\" is not a list");
                for (const auto& e : events) {
                    if (!e.is_object()) Refuse(where + ": an event is not an object");
                    EventKey key;
                    // Only the type is checked at this point; Validate compares the time with the
                    // clip's length.
                    key.Time = Read<float>(e, "time", where);
                    key.Function = Read<std::string>(e, "function", where);
                    key.StringParameter = ReadOr<std::string>(e, "string", "", where);
                    key.IntParameter = ReadOr<int>(e, "int", 0, where);
                    key.FloatParameter = ReadOr<float>(e, "float", 0.0f, where);
                    c.Events.push_back(std::move(key));
                }
            }
            controller->Clips.push_back(std::move(c));
        }
    }
    // Must run before the controller is handed out, as callers receive it as const and can no
    // longer sort or correct it.
    controller->Validate();
    return controller;
}
