#pragma once

#include <functional>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/StreamObserver.h"

// The networked object of a soak client: it sends numbered calls stamped with
// the sender's clock and streams a counter; every call and stream update it
// receives is handed to the soak client's listeners.
class SoakProbe : public Component, public StreamObserver {
public:
    // (sender's client index, sequence number, the sender's steady clock at sending, seconds)
    static constexpr RemoteCall<int, int, double> SOAK_CALL{"Soak", Between(0, 1000), Between(0, 1'000'000'000), Between(0.0, 1e12)};
    

    int Counter = 0;  // streamed by the owner
    // What this client's probes received: a call, a stream update.
    static PerClient<std::function<void(int client, int sequence, double sentAt)>> CallReceived;
    static PerClient<std::function<void()>> StreamReceived;

    void StreamState(ViewStream& stream, const CallInfo& info) override;
    NetworkView* View() const { return Get<NetworkView>(); }
    // The template "SoakProbe".
    static void RegisterContent();

private:
    void OnCreate() override;
    void OnSoak(const CallInfo& info, int client, int sequence, double sentAt);
};
