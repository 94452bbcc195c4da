/*
 * Hands each soak call and each counter update that arrives to a listener, if one is set. OnCreate
 * hooks the probe to the NetworkView on the same object, which the template adds before the probe.
 */
#include "soak/SoakProbe.h"

#include <mutex>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Templates.h"

PerClient<std::function<void(int, int, double)>> SoakProbe::CallReceived;
PerClient<std::function<void()>> SoakProbe::StreamReceived;

void SoakProbe::OnCreate() {
    View()->Register(SOAK_CALL, this, &SoakProbe::OnSoak);
    View()->Observe(this);
}

void SoakProbe::OnSoak(const CallInfo&, int client, int sequence, double sentAt) {
    if (*CallReceived) (*CallReceived)(client, sequence, sentAt);
}

void SoakProbe::StreamState(ViewStream& stream, const CallInfo&) {
    if (stream.IsWriting()) {
        stream.Write(Counter);
        return;
    }
    // The read comes first, so Counter is taken from the stream even without a listener.
    if (stream.Read(Counter) && *StreamReceived) (*StreamReceived)();
}

void SoakProbe::RegisterContent() {
    static std::once_flag once;
    std::call_once(once, [] {
        Templates::Register("SoakProbe", [](SceneObject& root) {
            root.Add<NetworkView>();
            root.Add<SoakProbe>();
        });
    });
}
