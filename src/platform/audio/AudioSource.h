#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/audio/AudioClip.h"
#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"

// A source of sound on an object. Headless it only records what it was told;
// the desktop front-end listens to EventRecorded and plays it.
class AudioSource : public Component {
public:
    enum class Action { Play, PlayOneShot, Pause, UnPause, Stop, Finished };
    struct Record {
        Action What;
        std::string Clip;
        float Volume;  // the source's volume (times the one-shot scale)
        double Time;   // game time
    };
    static constexpr size_t HISTORY = 64;

    std::optional<AudioClip> Clip;
    bool Loop = false;
    bool Mute = false;
    bool PlayOnCreate = false;

    float Volume() const { return volume_; }
    // 0..1.
    void SetVolume(float volume);
    float Pitch() const { return pitch_; }
    // -3..3; 0 holds the sound.
    void SetPitch(float pitch);

    void Play();
    void PlayOneShot(const AudioClip& clip, float volumeScale = 1);
    void Pause();
    void UnPause();
    void Stop();
    bool IsPlaying() const { return playing_ && !paused_; }
    // Seconds into the clip.
    float PlaybackTime() const { return time_; }

    // The last HISTORY records, oldest first, and how many plays there were in all.
    const std::deque<Record>& History() const { return history_; }
    int64_t PlayCount() const { return playCount_; }

    // Raised for every record of every source of the current client.
    static PerClient<Event<AudioSource&, const Record&>> EventRecorded;

protected:
    void OnActivate() override;
    void OnFrame() override;
    void OnDeactivate() override;

private:
    void Note(Action what, const std::string& clip, float volume);

    float volume_ = 1;
    float pitch_ = 1;
    bool playing_ = false;
    bool paused_ = false;
    float time_ = 0;
    std::deque<Record> history_;
    int64_t playCount_ = 0;
};
