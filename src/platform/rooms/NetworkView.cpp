/*
 * Keeps a view registered with the room client under its id, and carries its calls, ownership and
 * state. An outgoing call is checked and passed to RoomClient; an incoming one goes through
 * RunCall, which finds the handler by name and checks the arguments before running it. Serialize
 * passes one stream through the observers in the order they were added. Bad input from the network
 * is logged and dropped, not thrown to the caller.
 */
#include "platform/rooms/NetworkView.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/rooms/RoomClient.h"

void NetworkView::OnCreate() {
    // A view without an id yet stays unregistered; SetViewId registers it later.
    if (viewId_ > 0) {
        registry_ = RoomClient::RegisterView(*this);
        // An expired pointer means that no registry took the view. The pointer is weak, so a view
        // does not keep the registry alive.
        registered_ = !registry_.expired();
    }
}

void NetworkView::OnDestruction() { Unregister(); }

void NetworkView::Unregister() {
    if (registered_) RoomClient::UnregisterView(registry_, *this);
    registered_ = false;
    registry_.reset();
}

void NetworkView::SetViewId(int viewId) {
    if (viewId == viewId_) return;
    bool wasRegistered = registered_;
    // Has to happen while viewId_ still holds the old id, as UnregisterView is given only the view
    // itself.
    Unregister();
    viewId_ = viewId;
    // Before activation only the id is stored, and OnCreate registers it. An id of 0 or less
    // leaves the view unregistered.
    if ((wasRegistered || IsActivated()) && viewId_ > 0) {
        registry_ = RoomClient::RegisterView(*this);
        registered_ = !registry_.expired();
    }
}

// Only fills in fields: unlike SetViewId it does not register, and it raises no EventOwnerChanged.
// The identity should be set before OnCreate, which registers the view under it.
void NetworkView::SetNetworkIdentity(int viewId, int owner, int creator, WireArray data, SceneObject* instantiationRoot,
                                     const CallInfo& stamp) {
    instantiationInfo_ = stamp;
    instantiationInfo_.ViewId = viewId;
    viewId_ = viewId;
    ownerActor_ = owner;
    creatorActor_ = creator;
    instantiated_ = true;
    instantiationData_ = std::move(data);
    instantiationRoot_ = Ref<SceneObject>(instantiationRoot);
}

int NetworkView::ControllerActor() const {
    if (!RoomClient::InRoom()) return RoomClient::LocalActor();
    // If actor 3 owns the view and leaves, the master client controls it, but ownerActor_ stays 3,
    // so control returns if that actor is in the room again. Owner 0 goes straight to the master.
    if (ownerActor_ != 0 && RoomClient::IsActorInRoom(ownerActor_)) return ownerActor_;
    return RoomClient::MasterActor();
}

bool NetworkView::IsMine() const {
    if (!RoomClient::InRoom()) return true;
    return ControllerActor() == RoomClient::LocalActor();
}

void NetworkView::Observe(Component* observer) {
    auto* stream = dynamic_cast<StreamObserver*>(observer);
    // A null observer ends up here as well.
    if (!stream) {
        Log::Error("NetworkView::Observe - the component does not stream its state");
        return;
    }
    // The Ref tells whether the component still exists; the stream pointer beside it cannot, so
    // Serialize tests the Ref first.
    observers_.push_back(Observed{Ref<Component>(observer), stream});
}

void NetworkView::SetOwner(int actor) {
    // A transfer already applied here raises no second event when the same owner is set again.
    if (actor == ownerActor_) return;
    int old = ownerActor_;
    // Set before the event, so listeners that ask the view see the new owner.
    ownerActor_ = actor;
    EventOwnerChanged.Raise(old, actor);
}

void NetworkView::TransferOwnership(int actor) {
    SetOwner(actor);
    // Sent even if the actor already is the owner here, since the server decides the order of
    // competing transfers.
    RoomClient::SendOwnership(*this, actor);
}

void NetworkView::RequestOwnership() { TransferOwnership(RoomClient::LocalActor()); }

// Run converts arguments by position and ignores the conversion results, so count and types must
// be settled here. For a call with two parameters, three arguments give "takes 2 arguments, got
// 3".
bool NetworkView::CheckArguments(const std::string& name, const Handler& handler, const WireArray& args, std::string& why) const {
    if (args.size() != handler.Schema.size()) {
        why = "\"" + name + "\" takes " + std::to_string(handler.Schema.size()) + " arguments, got " + std::to_string(args.size());
        return false;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        WireType expected = handler.Schema[i];
        // A parameter declared as WireValue accepts a value of any type.
        if (expected != WireConvert<WireValue>::Type && args[i].Type() != expected) {
            why = "\"" + name + "\" argument " + std::to_string(i) + " is " + WireTypeName(args[i].Type()) + ", expected " +
                  WireTypeName(expected);
            return false;
        }
    }
    return true;
}

bool NetworkView::RunCall(const std::string& name, const WireArray& args, const CallInfo& info) {
    auto it = handlers_.find(name);
    if (it == handlers_.end()) {
        Log::Warning("NetworkView::RunCall - dropped \"{}\" on view {} from actor {}: no such handler", name, viewId_, info.SenderActor);
        return false;
    }
    Handler& handler = it->second;
    std::string why;
    if (!CheckArguments(name, handler, args, why)) {
        Log::Warning("NetworkView::RunCall - dropped a call on view {} from actor {}: {}", viewId_, info.SenderActor, why);
        return false;
    }
    // Only targets derived from Object can be tested like this; any other target must stay alive
    // as long as the view can run its calls.
    if (handler.HasTarget && !handler.Target) {
        Log::Warning("NetworkView::RunCall - dropped \"{}\" on view {}: its handler's component is gone", name, viewId_);
        return false;
    }
    // A handler that throws loses its call; the client and the other calls go on.
    try {
        // Returns false when a value lies outside the range declared for the call, with the reason
        // in `why`.
        if (!handler.Run(args, info, why)) {
            Log::Warning("NetworkView::RunCall - dropped \"{}\" on view {} from actor {}: {}", name, viewId_, info.SenderActor, why);
            return false;
        }
    } catch (const std::exception& error) {
        Log::Error("NetworkView::RunCall - \"{}\" on view {} from actor {} failed: {}", name, viewId_, info.SenderActor, error.what());
        return false;
    } catch (...) {
        Log::Error("NetworkView::RunCall - \"{}\" on view {} from actor {} failed", name, viewId_, info.SenderActor);
        return false;
    }
    return true;
}

std::string NetworkView::OutOfRange(int index, const WireValue& value, const std::string& range) {
    return "argument " + std::to_string(index) + " is " + value.ToString() + ", outside " + range;
}

void NetworkView::RefuseToSend(const char* name, const std::string& why) const {
    Log::Error("NetworkView::Call - \"{}\" not sent on view {}: {}", name, viewId_, why);
}

void NetworkView::SendCall(const char* name, Recipients to, Keep keep, WireArray args) {
    // A replay goes to whoever joins later, which contradicts a call meant for one player. The
    // call is refused as a whole, not sent without being kept.
    if (to.To == Recipients::Kind::Player && keep == Keep::ForLateJoiners) {
        RefuseToSend(name, "a call to one player is not kept for late joiners");
        return;
    }
    RoomClient::SendCall(*this, name, to, keep, std::move(args));
}

void NetworkView::Serialize(ViewStream& stream, const CallInfo& info) {
    for (auto& observed : observers_) {
        // A destroyed component is skipped; its stream pointer must not be used any more.
        if (!observed.Target) continue;
        // A stream handler that throws loses this update, as a malformed one does; the client goes on.
        try {
            observed.Stream->StreamState(stream, info);
        } catch (const std::exception& error) {
            Log::Error("NetworkView::Serialize - the stream of view {} from actor {} failed: {}", viewId_, info.SenderActor, error.what());
            return;
        } catch (...) {
            Log::Error("NetworkView::Serialize - the stream of view {} from actor {} failed", viewId_, info.SenderActor);
            return;
        }
        // The observers share one stream, so after a failure the next one would start at the wrong
        // place. The rest are skipped, but what earlier observers have done is not undone.
        if (stream.Failed()) {
            Log::Warning("NetworkView::Serialize - dropped a stream update for view {} from actor {}: {}", viewId_,
                         info.SenderActor, stream.Error());
            return;
        }
    }
}
