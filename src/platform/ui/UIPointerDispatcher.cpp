/*
 * Tracks held pointers between frames and turns samples into down, drag, up and click calls on
 * PointerReceiver components. Install registers DispatchFrame, which gathers touches and mouse
 * buttons for Dispatch; that applies them in order, then cancels held pointers that had no sample.
 * A press fixes the target object and its receivers through a raycast, and later events go to
 * those receivers; a second raycast is made just before a click. The state is kept per client, and
 * its Dispatching flag stops handlers from changing the pointer list while it is in use.
 */
#include "platform/ui/UIPointerDispatcher.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PointerReceiver.h"
#include "platform/ui/UIRaycast.h"
#include "platform/ui/UIRect.h"

namespace {

struct Receiver {
    // Target points into the component that Holder refers to, so it may be followed only while
    // Holder still resolves.
    Ref<Component> Holder;
    PointerReceiver* Target;
};

struct Pointer {
    int Id = 0;
    // Null when the down found no receiver. The pointer is recorded all the same, so its later
    // samples do not count as a new press.
    Ref<SceneObject> Pressed;
    std::vector<Receiver> Receivers;
    Vector2 PressPosition{0, 0};
    Vector2 Last{0, 0};
    // Cleared at the start of a dispatch and set by a sample; a pointer still unseen at the end is
    // cancelled.
    bool Seen = false;
};

struct DispatcherState {
    std::vector<Pointer> Pointers;
    // Kept between raycasts so that the buffer's memory is reused.
    std::vector<UIRaycastHit> Hits;
    bool Dispatching = false;
    Subscription System;
};

PerClient<DispatcherState> dispatcher;

bool Live(const Receiver& r) {
    const Component* c = r.Holder.Get();
    return c && c->Enabled() && c->Owner().IsActiveInTree() && !c->Owner().IsDestroying();
}

std::vector<Receiver> ReceiversOn(SceneObject& object) {
    std::vector<Receiver> found;
    for (const auto& component : object.Components())
        if (auto* target = dynamic_cast<PointerReceiver*>(component.get())) {
            Receiver r{component.get(), target};
            if (Live(r)) found.push_back(r);
        }
    return found;
}

// The element under the point that takes the down: the front-most hit, or its nearest parent element with receivers.
SceneObject* TargetAt(DispatcherState& state, Vector2 position, std::vector<Receiver>& receivers) {
    // Filled together with the result: a null return leaves this list empty.
    receivers.clear();
    UIRaycast::All(position, state.Hits);
    if (state.Hits.empty()) return nullptr;
    UIRect* front = state.Hits.front().Element.Get();
    for (UIRect* rect = front; rect;) {
        receivers = ReceiversOn(rect->Owner());
        if (!receivers.empty()) return &rect->Owner();
        // The search for a parent with receivers does not leave the canvas that was hit.
        if (rect->IsCanvasRoot()) break;
        Transform* parent = rect->GetTransform().Parent();
        rect = parent ? UIRect::Of(parent->Owner()) : nullptr;
    }
    return nullptr;
}

// The third value is the move since p.Last, so build the event before updating Last: from (10, 10)
// to (13, 10) it is (3, 0).
PointerEvent EventOf(const Pointer& p, Vector2 position, bool cancelled = false) {
    return {p.Id, position, position - p.Last, p.PressPosition, cancelled};
}

template <class F>
void Deliver(const std::vector<Receiver>& receivers, F&& call) {
    // Checked again before each call, because an earlier handler in this loop may have switched
    // off or destroyed a later receiver.
    for (const Receiver& r : std::vector<Receiver>(receivers))
        if (Live(r)) call(*r.Target);
}

// Receivers switched off or destroyed since their down get one cancelled up and leave the pointer.
void DropGone(Pointer& p) {
    for (size_t i = 0; i < p.Receivers.size();) {
        Receiver r = p.Receivers[i];
        if (Live(r)) {
            ++i;
            continue;
        }
        // Removed before the call, so the receiver cannot get a second cancelled up. A destroyed
        // one is removed without a call.
        p.Receivers.erase(p.Receivers.begin() + static_cast<std::ptrdiff_t>(i));
        if (r.Holder) r.Target->OnPointerUp(EventOf(p, p.Last, true));
        i = 0;  // the cancel's handler may have switched off another receiver
    }
}

void Cancel(Pointer& p) {
    // The list is emptied before the handlers run, so PressedObject already reads null for this
    // pointer inside them.
    auto receivers = std::exchange(p.Receivers, {});
    for (const Receiver& r : receivers)
        if (r.Holder) r.Target->OnPointerUp(EventOf(p, p.Last, true));
}

Pointer& Press(DispatcherState& state, int id, Vector2 position) {
    Pointer p;
    p.Id = id;
    // With Last equal to the press position, the down reports no movement.
    p.PressPosition = p.Last = position;
    p.Pressed = TargetAt(state, position, p.Receivers);
    state.Pointers.push_back(std::move(p));
    Pointer& pressed = state.Pointers.back();
    // Handlers cannot dispatch, so the list (and this reference) stays put while they run.
    Deliver(pressed.Receivers, [&](PointerReceiver& r) { r.OnPointerDown(EventOf(pressed, position)); });
    DropGone(pressed);
    return pressed;
}

void Move(Pointer& p, Vector2 position) {
    // A finger or held button that stays put sends no drag.
    if (position == p.Last) return;
    PointerEvent event = EventOf(p, position);
    p.Last = position;
    Deliver(p.Receivers, [&](PointerReceiver& r) { r.OnPointerDrag(event); });
    DropGone(p);
}

void Release(DispatcherState& state, Pointer& p, Vector2 position) {
    PointerEvent event = EventOf(p, position);
    p.Last = position;
    // Taken out of the pointer first, so it no longer counts as pressed during the up and click
    // handlers.
    auto receivers = std::exchange(p.Receivers, {});
    Deliver(receivers, [&](PointerReceiver& r) { r.OnPointerUp(event); });
    std::vector<Receiver> over;
    SceneObject* target = p.Pressed.Get();
    // A click needs the release point to lead to the object that took the down. The test runs
    // after the up handlers, so an element they move or switch off can lose its click.
    if (target && TargetAt(state, position, over) == target)
        Deliver(receivers, [&](PointerReceiver& r) { r.OnPointerClick(event); });
}

Pointer* Find(DispatcherState& state, int id) {
    for (Pointer& p : state.Pointers)
        if (p.Id == id) return &p;
    return nullptr;
}

void Erase(DispatcherState& state, int id) {
    auto& list = state.Pointers;
    list.erase(std::remove_if(list.begin(), list.end(), [id](const Pointer& p) { return p.Id == id; }), list.end());
}

void Apply(DispatcherState& state, const PointerSample& sample) {
    Pointer* p = Find(state, sample.PointerId);
    if (p) p->Seen = true;
    switch (sample.Phase) {
        case TouchPhase::Began:
            // A second start for a held id means its end was missed: the old press is cancelled
            // before the new one begins.
            if (p) {
                Cancel(*p);
                Erase(state, sample.PointerId);
            }
            Press(state, sample.PointerId, sample.Position).Seen = true;
            break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            if (p) Move(*p, sample.Position);
            break;
        case TouchPhase::Ended:
            // An end without a known press is a tap, so the down is sent first and the release
            // follows at the same place.
            if (!p) p = &Press(state, sample.PointerId, sample.Position);
            Release(state, *p, sample.Position);
            Erase(state, sample.PointerId);
            break;
        case TouchPhase::Canceled:
            if (p) {
                Cancel(*p);
                Erase(state, sample.PointerId);
            }
            break;
    }
}

}  // namespace

void UIPointerDispatcher::Install() {
    DispatcherState& state = *dispatcher;
    // Several canvases may call this; the active subscription keeps the system from being added
    // twice.
    if (!state.System.Active()) state.System = Runtime::Current().AddSystem(FramePhase::ServiceDrain, [] { DispatchFrame(); });
}

void UIPointerDispatcher::DispatchFrame() {
    if (!Input::Provider()) return;
    std::vector<PointerSample> samples;
    for (const Touch& touch : Input::Touches()) samples.push_back({touch.FingerId, touch.Phase, touch.Position});
    const Vector2 mouse = Input::MousePosition();
    for (int button = 0; button < MOUSE_BUTTON_COUNT; ++button) {
        const int id = PointerEvent::MousePointerId(button);
        if (Input::GetMouseButtonDown(button))
            samples.push_back({id, TouchPhase::Began, mouse});
        else if (Input::GetMouseButtonUp(button))
            samples.push_back({id, TouchPhase::Ended, mouse});
        else if (Input::GetMouseButton(button))
            samples.push_back({id, TouchPhase::Moved, mouse});
    }
    Dispatch(samples);
}

void UIPointerDispatcher::Dispatch(const std::vector<PointerSample>& samples) {
    DispatcherState& state = *dispatcher;
    if (state.Dispatching) {
        Log::Warning("UIPointerDispatcher::Dispatch - refused a dispatch from inside a pointer handler");
        return;
    }
    state.Dispatching = true;
    // Clears the flag on any way out, even an exception from a handler. It is set up after the
    // refusal above, so a refused inner call leaves the outer dispatch's flag alone.
    struct Guard {
        DispatcherState& State;
        ~Guard() { State.Dispatching = false; }
    } guard{state};

    for (Pointer& p : state.Pointers) p.Seen = false;
    for (const PointerSample& sample : samples) {
        if (!std::isfinite(sample.Position.x) || !std::isfinite(sample.Position.y)) {
            // The position is unusable, but the pointer was reported, so it must not be cancelled
            // as missing.
            if (Pointer* p = Find(state, sample.PointerId)) p->Seen = true;
            continue;
        }
        Apply(state, sample);
    }
    // Pointers that vanished without an end, and receivers switched off by anything since.
    for (size_t i = 0; i < state.Pointers.size();) {
        Pointer& p = state.Pointers[i];
        if (!p.Seen) {
            Cancel(p);
            state.Pointers.erase(state.Pointers.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        DropGone(p);
        ++i;
    }
}

SceneObject* UIPointerDispatcher::PressedObject(int pointerId) {
    Pointer* p = Find(*dispatcher, pointerId);
    // A pointer whose receivers are all gone reads as not pressed, even while it is still tracked.
    return p && !p->Receivers.empty() ? p->Pressed.Get() : nullptr;
}

size_t UIPointerDispatcher::PressedPointerCount() {
    size_t count = 0;
    for (const Pointer& p : dispatcher->Pointers) count += !p.Receivers.empty();
    return count;
}
