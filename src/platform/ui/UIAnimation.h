#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/ui/UIAnimationClip.h"

// Plays a named clip on demand: the tracks are evaluated every frame in game
// time and set on the elements (alpha on their image and text, scale,
// anchored position and rotation on their rectangle); when the clip's time is
// up its last values are set and EventFinished is raised with its name.
// Switching the object off stops the clip without the notice.
class UIAnimation : public Component {
public:
    // Adds a clip, or replaces the one of the same name. Refuses (logged) a
    // duration that is not finite or is below zero.
    bool AddClip(UIAnimationClip clip);
    const UIAnimationClip* FindClip(std::string_view name) const;

    // Plays the first clip added, or the named one, from its start (a clip
    // already playing starts again). False, with a log line, for an unknown
    // clip or while the object is switched off.
    bool Play();
    bool Play(std::string_view name);
    void Stop();
    bool IsPlaying() const { return playing_ != nullptr; }
    // The playing clip's name; empty when none plays.
    std::string PlayingClip() const;
    float Time() const { return time_; }

    Event<const std::string&> EventFinished;

    void OnFrame() override;
    void OnDeactivate() override;

private:
    void Apply(const UIAnimationClip& clip, float time);

    std::vector<UIAnimationClip> clips_;
    const UIAnimationClip* playing_ = nullptr;
    float time_ = 0;
};
