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
#include "platform/rooms/RemoteCall.h"
#include "platform/rooms/RoomTypes.h"
#include "platform/rooms/StreamObserver.h"
#include "platform/rooms/WireConvert.h"

// The networked identity of an object: its view id, its owner, the remote
// calls it answers and the components whose state it streams. Handlers are
// registered for a RemoteCall declaration, whose parameter types are the
// call's schema and whose ranges are checked before the handler runs.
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

    // Makes `method` the handler of `call` on this view. Its parameters after
    // the server's stamp are the call's, so a handler of another shape does not compile.
    template <class C, class... Args, class... Params>
        requires(sizeof...(Params) == sizeof...(Args) && (std::same_as<Args, std::remove_cvref_t<Params>> && ...))
    void Register(const RemoteCall<Args...>& call, C* target, void (C::*method)(const CallInfo&, Params...)) {
        Handler handler;
        handler.Schema = {WireConvert<Args>::Type...};
        if constexpr (std::is_base_of_v<Object, C>) handler.Target = Ref<Object>(static_cast<Object*>(target));
        handler.HasTarget = std::is_base_of_v<Object, C>;
        handler.Run = [call, target, method](const WireArray& args, const CallInfo& info, std::string& why) {
            typename RemoteCall<Args...>::Values values;
            std::apply([&](auto&... v) {
                size_t i = 0;
                ((void)WireConvert<Args>::From(args[i++], v), ...);
            }, values);
            std::string range;
            int bad = call.FirstOutOfRange(values, range);
            if (bad >= 0) {
                why = OutOfRange(bad, args[static_cast<size_t>(bad)], range);
                return false;
            }
            std::apply([&](auto&... v) { (target->*method)(info, v...); }, values);
            return true;
        };
        handlers_[call.Name()] = std::move(handler);
    }

    // Remote calls through the room: Call(CHANGE_HEALTH_CALL, ToOthers, args...).
    // Each argument must convert to its parameter's type without narrowing. A
    // call whose recipients include this client also runs here at once.
    template <class... Args, class... Given>
        requires(sizeof...(Given) == sizeof...(Args) && (SendsAs<Given, Args> && ...))
    void Call(const RemoteCall<Args...>& call, Recipients to, Given&&... args) {
        Send(call, to, Keep::No, typename RemoteCall<Args...>::Values{Args{std::forward<Given>(args)}...});
    }
    // With Keep::ForLateJoiners the room also replays the call, in order, to
    // players who join later (a call to one player is never kept).
    template <class... Args, class... Given>
        requires(sizeof...(Given) == sizeof...(Args) && (SendsAs<Given, Args> && ...))
    void Call(const RemoteCall<Args...>& call, Recipients to, Keep keep, Given&&... args) {
        Send(call, to, keep, typename RemoteCall<Args...>::Values{Args{std::forward<Given>(args)}...});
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
        // Converts the checked arguments, refuses values outside the call's ranges (false, with `why`), runs the handler.
        std::function<bool(const WireArray&, const CallInfo&, std::string& why)> Run;
    };
    struct Observed {
        Ref<Component> Target;
        StreamObserver* Stream = nullptr;
    };

    void OnCreate() override;
    void OnDestruction() override;
    template <class... Args>
    void Send(const RemoteCall<Args...>& call, Recipients to, Keep keep, const typename RemoteCall<Args...>::Values& values) {
        WireArray args = std::apply([](const auto&... v) { return WireArray{ToWire(v)...}; }, values);
        std::string range;
        int bad = call.FirstOutOfRange(values, range);
        if (bad >= 0) {
            RefuseToSend(call.Name(), OutOfRange(bad, args[static_cast<size_t>(bad)], range));
            return;
        }
        SendCall(call.Name(), to, keep, std::move(args));
    }
    static std::string OutOfRange(int index, const WireValue& value, const std::string& range);
    void RefuseToSend(const char* name, const std::string& why) const;
    void SendCall(const char* name, Recipients to, Keep keep, WireArray args);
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
