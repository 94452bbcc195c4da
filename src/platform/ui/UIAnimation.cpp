/*
 * Plays one clip at a time on an object and its descendants. Play applies the first pose at once,
 * and OnFrame moves the time on, applies the tracks and raises EventFinished at the end. The
 * playing clip is a pointer into the clip list, so a change to that list must renew it.
 */
#include "platform/ui/UIAnimation.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIRect.h"
#include "platform/ui/UIText.h"

// A clip with a known name replaces the old one in its place, so the default clip of Play() keeps
// its position. If that clip is playing, the new one goes on from the current time.
bool UIAnimation::AddClip(UIAnimationClip clip) {
    if (!std::isfinite(clip.Duration) || clip.Duration < 0) {
        Log::Warning("UIAnimation::AddClip - refused the clip {} with duration {}", clip.Name, clip.Duration);
        return false;
    }
    // Copied before the list changes, because playing_ may point to a moved or overwritten clip
    // afterwards.
    std::string playingName = PlayingClip();
    auto same = std::find_if(clips_.begin(), clips_.end(), [&](const UIAnimationClip& c) { return c.Name == clip.Name; });
    if (same != clips_.end())
        *same = std::move(clip);
    else
        clips_.push_back(std::move(clip));
    // The list may have moved; the playing clip is found again by name.
    if (playing_) playing_ = FindClip(playingName);
    return true;
}

// The pointer holds only until the clip list changes.
const UIAnimationClip* UIAnimation::FindClip(std::string_view name) const {
    for (const UIAnimationClip& clip : clips_)
        if (clip.Name == name) return &clip;
    return nullptr;
}

bool UIAnimation::Play() {
    if (clips_.empty()) {
        Log::Warning("UIAnimation::Play - {} has no clip", Owner().Name());
        return false;
    }
    return Play(clips_.front().Name);
}

bool UIAnimation::Play(std::string_view name) {
    const UIAnimationClip* clip = FindClip(name);
    if (!clip) {
        Log::Warning("UIAnimation::Play - {} has no clip {}", Owner().Name(), name);
        return false;
    }
    if (!IsActivated()) {
        Log::Warning("UIAnimation::Play - {} is switched off; {} does not play", Owner().Name(), name);
        return false;
    }
    playing_ = clip;
    time_ = 0;
    Apply(*clip, 0);
    return true;
}

// Leaves the elements in their last pose and raises no event.
void UIAnimation::Stop() {
    playing_ = nullptr;
    time_ = 0;
}

std::string UIAnimation::PlayingClip() const { return playing_ ? playing_->Name : std::string(); }

void UIAnimation::OnFrame() {
    if (!playing_) return;
    const UIAnimationClip& clip = *playing_;
    // Capped so that the last pose is exact: at 0.48 of a 0.5 second clip, a frame of 0.033 gives
    // 0.5 and not 0.513. A clip of duration 0 ends in its first frame.
    time_ = std::min(time_ + Time::DeltaTime(), clip.Duration);
    Apply(clip, time_);
    if (time_ < clip.Duration) return;
    // A copy, since a listener may add clips and so move the one this name belongs to.
    std::string name = clip.Name;
    // Stopped before the notice, so that a listener may play again.
    Stop();
    EventFinished.Raise(name);
}

void UIAnimation::OnDeactivate() { Stop(); }

void UIAnimation::Apply(const UIAnimationClip& clip, float time) {
    for (const UIAnimationTrack& track : clip.Tracks) {
        Transform* target = track.Path.empty() ? &GetTransform() : GetTransform().Find(track.Path);
        // A track whose path finds nothing is skipped and the others still play.
        if (!target) continue;
        SceneObject& object = target->Owner();
        const float value = track.Values.Evaluate(time);
        UIRect* rect = object.Get<UIRect>();
        switch (track.Property) {
            case UIAnimatedProperty::Alpha:
                // An object with both an image and a text fades both.
                if (UIImage* image = object.Get<UIImage>()) image->SetAlpha(value);
                if (UIText* text = object.Get<UIText>()) text->SetAlpha(value);
                break;
            case UIAnimatedProperty::ScaleX:
                // The other axis is read back from the element, so separate X and Y tracks add up
                // instead of overwriting each other.
                if (rect) rect->SetScale({value, rect->Scale().y});
                break;
            case UIAnimatedProperty::ScaleY:
                if (rect) rect->SetScale({rect->Scale().x, value});
                break;
            case UIAnimatedProperty::PositionX:
                if (rect) rect->SetAnchoredPosition({value, rect->AnchoredPosition().y});
                break;
            case UIAnimatedProperty::PositionY:
                if (rect) rect->SetAnchoredPosition({rect->AnchoredPosition().x, value});
                break;
            case UIAnimatedProperty::Rotation:
                if (rect) rect->SetRotation(value);
                break;
        }
    }
}
