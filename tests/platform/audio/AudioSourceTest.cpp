/*
 * Checks what audio sources record when they are told to play, pause and stop, when clips end, and
 * that listener volume is kept per client. Nothing is listened to: the tests read a source's
 * history or subscribe to the event raised for its records. Clip time advances with the client's
 * frames, so running the client is what ends a clip.
 */
#include <gtest/gtest.h>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/SceneObject.h"
#include "support/ClientCluster.h"
#include "support/TestClient.h"

namespace {

std::vector<AudioSource::Action> Actions(const AudioSource& source) {
    std::vector<AudioSource::Action> actions;
    for (const auto& r : source.History()) actions.push_back(r.What);
    return actions;
}

TEST(AudioSource, RecordsWhatItIsToldAndEndsAClipAfterItsLength) {
    using A = AudioSource::Action;
    struct Case {
        float Pitch;
        bool Loop;
        double RunFor;
        bool StillPlaying;
    };
    // The clip lasts one second. It still plays at 0.9 and has ended by 1.1. At pitch 2 it takes
    // 0.5 seconds, so it is over at 0.6, and a looping clip never finishes by itself.
    const Case cases[] = {{1, false, 0.9, true}, {1, false, 1.1, false}, {2, false, 0.6, false}, {1, true, 3.5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Pitch << " " << c.Loop << " " << c.RunFor);
        TestClient client;
        auto* source = client.GetScene().CreateObject("Car")->Add<AudioSource>();
        source->Clip = AudioClip{"Engine", 1.0f};
        source->Loop = c.Loop;
        source->SetPitch(c.Pitch);
        source->Play();
        client.Run(c.RunFor);
        EXPECT_EQ(source->IsPlaying(), c.StillPlaying);
        std::vector<A> expected{A::Play};
        if (!c.StillPlaying) expected.push_back(A::Finished);
        EXPECT_EQ(Actions(*source), expected);
    }
}

TEST(AudioSource, PauseStopAndOneShotsAreRecordedWithTheirVolume) {
    using A = AudioSource::Action;
    TestClient client;
    auto* source = client.GetScene().CreateObject("Gun")->Add<AudioSource>();
    std::vector<std::string> heard;
    Subscription s = AudioSource::EventRecorded->Subscribe(
        [&](AudioSource&, const AudioSource::Record& r) { heard.push_back(r.Clip); });
    source->SetVolume(2);
    // Volume is capped at 1.
    EXPECT_EQ(source->Volume(), 1);
    source->SetVolume(0.5f);
    source->PlayOneShot(AudioClip{"Shot", 0.2f}, 0.5f);
    source->Play();  // no clip: nothing
    source->Clip = AudioClip{"Reload", 2};
    source->Play();
    client.Run(0.5);
    source->Pause();
    // The clip has two seconds and has used 0.5. If a pause let time go on, these five seconds
    // would end it and UnPause could not resume it.
    client.Run(5);
    EXPECT_FALSE(source->IsPlaying());
    source->UnPause();
    EXPECT_TRUE(source->IsPlaying());
    source->Stop();
    EXPECT_EQ(Actions(*source), (std::vector<A>{A::PlayOneShot, A::Play, A::Pause, A::UnPause, A::Stop}));
    // Source volume times shot volume: 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(source->History()[0].Volume, 0.25f);
    // The one-shot and the one Play that had a clip count; UnPause does not.
    EXPECT_EQ(source->PlayCount(), 2);
    EXPECT_EQ(heard, (std::vector<std::string>{"Shot", "Reload", "Reload", "Reload", "Reload"}));
}

// With makes the given client current, so the same static calls reach separate values. The 7 is
// capped at 1 for the second client, and the first keeps 0.3.
TEST(AudioListener, VolumeBelongsToEachClient) {
    ClientCluster cluster(2);
    cluster.With(0, [] { AudioListener::SetVolume(0.3f); });
    cluster.With(1, [] { AudioListener::SetVolume(7); });
    cluster.With(0, [] { EXPECT_FLOAT_EQ(AudioListener::Volume(), 0.3f); });
    cluster.With(1, [] { EXPECT_FLOAT_EQ(AudioListener::Volume(), 1); });
}

}  // namespace
