#pragma once

#include <string>
#include <vector>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/StreamObserver.h"

// A networked test object: it answers a few remote calls, streams a
// character-shaped state and writes down everything it receives.
class RoomProbe : public Component, public StreamObserver {
public:
    struct Call {
        std::string Name;
        std::string Text;
        int Number = 0;
        float Amount = 0;
        CallInfo Info;
    };
    struct Sample {
        Vector3 Position{0};
        uint8_t Status = 0;
        CallInfo Info;
        double ReceivedServerTime = 0;
    };

    // Streamed by the owner.
    Vector3 Position{0};
    Vector3 Movement{0};
    Vector2 Angles{0};
    uint8_t Status = 0;

    std::vector<Call> Calls;
    std::vector<Sample> Samples;
    // Values received by the "Any" call, which takes one value of any wire type.
    std::vector<WireValue> AnyValues;
    // Raised events this probe saw: (code, content, sender).
    struct Received {
        uint8_t Code;
        WireValue Content;
        int Sender;
    };
    std::vector<Received> Events;
    NetworkView* View() const { return Get<NetworkView>(); }

    // A "Note" whose text is "load:<scene>" loads that scene through the room client;
    // one whose text is "throw:<message>" throws a std::runtime_error after being journaled.
    // Every call any probe of this client handled, in order: "<view id>:<name>:<text or number>".
    static PerClient<std::vector<std::string>> Journal;

    void StreamState(ViewStream& stream, const CallInfo& info) override;

    // Templates "RoomProbe" (one view) and "RoomProbePair" (a root and a child, each with a view),
    // and the scenes "RoomsMenu" (nothing networked) and "RoomsMatch" (a scene view with id 7).
    static void RegisterContent();
    static constexpr int MATCH_SCENE_VIEW_ID = 7;

    // The calls a probe answers: a text, a hit (attacker, amount), a sequence number, and one value of any wire type.
    static constexpr RemoteCall<std::string> NOTE_CALL{"Note", ParamRange<std::string>{.MaxLength = 256}};
    static constexpr RemoteCall<int, float> HIT_CALL{"Hit", Between(0, 1'000'000), Between(-1000.0f, 1000.0f)};
    static constexpr RemoteCall<int> SEQ_CALL{"Seq"};
    static constexpr RemoteCall<WireValue> ANY_CALL{"Any"};

private:
    void OnCreate() override;
    void OnNote(const CallInfo& info, std::string text);
    void OnHit(const CallInfo& info, int attacker, float amount);
    void OnSeq(const CallInfo& info, int number);
    void OnAny(const CallInfo& info, WireValue value);
    Subscription events_;
};
