#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"
#include "platform/rooms/RoomTypes.h"
#include "platform/rooms/StreamObserver.h"
#include "platform/rooms/WireConvert.h"

// The networked identity of an object: its view id, its owner, the remote
// calls it answers and the components whose state it streams. Handlers are
// registered once by their quoted name; their parameter list after the
// server's stamp is the call's schema, checked before the handler runs.
class NetworkView : public Component {
public:
    int ViewId() const { return viewId_; }
    // Scene builders give scene views their fixed id (1 to SCENE_VIEW_ID_MAX).
    void SetViewId(int viewId);
    // 0 for an object of the room (scene views, room objects).
    int OwnerActor() const { return ownerActor_; }
    int CreatorActor() const { return creatorActor_; }
    // The actor that runs this object now: its owner while the owner is in
    // the room, otherwise the master client.
    int ControllerActor() const;
    // This client controls the object (always, outside a room).
    bool IsMine() const;
    bool IsRoomObject() const { return viewId_ > 0 && viewId_ < VIEW_IDS_PER_ACTOR; }
    bool IsNetworkInstantiated() const { return instantiated_; }
    const WireArray& InstantiationData() const { return instantiationData_; }
    // The server's stamp on the instantiation (sender, standing, send time); zero for a local or scene object.
    const CallInfo& InstantiationInfo() const { return instantiationInfo_; }

    template <class C, class... Args>
    void Register(const std::string& name, C* target, void (C::*method)(const CallInfo&, Args...)) {
        Handler handler;
        handler.Schema = {WireConvert<WireParam<Args>>::Type...};
        if constexpr (std::is_base_of_v<Object, C>) handler.Target = Ref<Object>(static_cast<Object*>(target));
        handler.HasTarget = std::is_base_of_v<Object, C>;
        handler.Call = [target, method](const WireArray& args, const CallInfo& info) {
            std::tuple<WireParam<Args>...> values;
            std::apply([&](auto&... v) {
                size_t i = 0;
                ((void)WireConvert<WireParam<Args>>::From(args[i++], v), ...);
            }, values);
            std::apply([&](auto&... v) { (target->*method)(info, v...); }, values);
        };
        handlers_[name] = std::move(handler);
    }
    bool HasHandler(const std::string& name) const { return handlers_.count(name) != 0; }

    // Remote calls through the room: Call("name", ToOthers, args...). A call
    // whose recipients include this client also runs here at once.
    template <class... Args>
    void Call(const std::string& name, Recipients to, const Args&... args) {
        SendCall(name, to, Keep::No, WireArray{ToWire(args)...});
    }
    // With Keep::ForLateJoiners the room also replays the call, in order, to
    // players who join later (a call to one player is never kept).
    template <class... Args>
    void Call(const std::string& name, Recipients to, Keep keep, const Args&... args) {
        SendCall(name, to, keep, WireArray{ToWire(args)...});
    }

    // Adds a component of this object (a StreamObserver) to the streamed state, in order.
    void Observe(Component* observer);
    // Takes effect here at once; the server orders competing transfers and every client follows its order.
    void TransferOwnership(int actor);
    void RequestOwnership();

    // Raised with (old owner, new owner) whenever the owner changes.
    Event<int, int> EventOwnerChanged;

    // Used by the room client.
    bool RunCall(const std::string& name, const WireArray& args, const CallInfo& info);
    bool HasObservers() const { return !observers_.empty(); }
    void Serialize(ViewStream& stream, const CallInfo& info);
    void SetOwner(int actor);
    void SetNetworkIdentity(int viewId, int owner, int creator, WireArray data, SceneObject* instantiationRoot,
                            const CallInfo& stamp = {});
    SceneObject* InstantiationRoot() const { return instantiationRoot_.Get(); }

private:
    struct Handler {
        std::vector<WireType> Schema;
        Ref<Object> Target;
        bool HasTarget = false;
        std::function<void(const WireArray&, const CallInfo&)> Call;
    };
    struct Observed {
        Ref<Component> Target;
        StreamObserver* Stream = nullptr;
    };

    void OnCreate() override;
    void OnDestruction() override;
    void SendCall(const std::string& name, Recipients to, Keep keep, WireArray args);
    bool CheckArguments(const std::string& name, const Handler& handler, const WireArray& args, std::string& why) const;
    void Unregister();

    int viewId_ = 0;
    int ownerActor_ = 0;
    int creatorActor_ = 0;
    bool instantiated_ = false;
    bool registered_ = false;
    WireArray instantiationData_;
    CallInfo instantiationInfo_;
    Ref<SceneObject> instantiationRoot_;
    std::map<std::string, Handler> handlers_;
    std::vector<Observed> observers_;
    std::weak_ptr<void> registry_;
};
