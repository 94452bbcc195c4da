/*
 * Models playback as a few flags and a clock. The control methods change the flags and go through
 * Note, which stores a record and raises the event, while OnFrame advances the position and wraps
 * or ends the clip. A one-shot is noted and counted but leaves the flags and the clock alone.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Math.h"
#include "platform/engine/Time.h"

PerClient<Event<AudioSource&, const AudioSource::Record&>> AudioSource::EventRecorded;

void AudioSource::SetVolume(float volume) { volume_ = std::isfinite(volume) ? Math::Clamp01(volume) : 0.0f; }

void AudioSource::SetPitch(float pitch) { pitch_ = std::isfinite(pitch) ? Math::Clamp(pitch, -3, 3) : 1.0f; }

void AudioSource::OnActivate() {
    if (PlayOnCreate && Clip) Play();
}

void AudioSource::Note(Action what, const std::string& clip, float volume) {
    Record record{what, clip, volume, Time::GameTime()};
    history_.push_back(record);
    if (history_.size() > HISTORY) history_.pop_front();
    EventRecorded->Raise(*this, record);
}

void AudioSource::Play() {
    if (!Clip) return;
    playing_ = true;
    paused_ = false;
    time_ = 0;
    ++playCount_;
    Note(Action::Play, Clip->Name, Mute ? 0 : volume_);
}

void AudioSource::PlayOneShot(const AudioClip& clip, float volumeScale) {
    float scale = std::isfinite(volumeScale) ? std::max(volumeScale, 0.0f) : 0.0f;
    ++playCount_;
    Note(Action::PlayOneShot, clip.Name, Mute ? 0 : volume_ * scale);
}

void AudioSource::Pause() {
    if (!playing_ || paused_) return;
    paused_ = true;
    Note(Action::Pause, Clip ? Clip->Name : std::string(), volume_);
}

void AudioSource::UnPause() {
    if (!playing_ || !paused_) return;
    paused_ = false;
    Note(Action::UnPause, Clip ? Clip->Name : std::string(), volume_);
}

void AudioSource::Stop() {
    if (!playing_) return;
    playing_ = paused_ = false;
    time_ = 0;
    Note(Action::Stop, Clip ? Clip->Name : std::string(), volume_);
}

// Unlike Stop, this resets playback without leaving a record or raising the event.
void AudioSource::OnDeactivate() {
    playing_ = paused_ = false;
    time_ = 0;
}

void AudioSource::OnFrame() {
    if (!playing_ || paused_ || !Clip) return;
    // A negative pitch also moves the position forward, at its absolute speed.
    time_ += Time::DeltaTime() * std::fabs(pitch_);
    float length = std::max(Clip->Length, 0.001f);
    if (time_ < length) return;
    if (Loop) {
        // Keeps the overshoot: 2.5 s into a 1 s clip goes on at 0.5 s. The floor on length keeps a
        // zero-length clip from becoming a zero divisor.
        time_ = std::fmod(time_, length);
        return;
    }
    playing_ = false;
    time_ = 0;
    Note(Action::Finished, Clip->Name, volume_);
}
