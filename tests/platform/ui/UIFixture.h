#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PointerReceiver.h"
#include "platform/ui/UIPointerDispatcher.h"
#include "platform/ui/UIRect.h"
#include "support/TestClient.h"

// Writes down every pointer event it gets ("down 3", "drag 3", "up 3", "cancel 3", "click 3");
// a test may hook a reaction to any of them.
class PointerLog : public Component, public PointerReceiver {
public:
    std::vector<std::string> Events;
    std::vector<PointerEvent> Received;
    std::function<void(const std::string&)> React;

    void OnPointerDown(const PointerEvent& e) override { Note("down", e); }
    void OnPointerDrag(const PointerEvent& e) override { Note("drag", e); }
    void OnPointerUp(const PointerEvent& e) override { Note(e.Cancelled ? "cancel" : "up", e); }
    void OnPointerClick(const PointerEvent& e) override { Note("click", e); }

private:
    void Note(const std::string& kind, const PointerEvent& e) {
        std::string text = kind + " " + std::to_string(e.PointerId);
        Events.push_back(text);
        Received.push_back(e);
        if (React) React(text);
    }
};

// One client with a canvas of the given screen size and scale factor; elements are added under it.
class UIFixture {
public:
    explicit UIFixture(Vector2 screen = {1000, 500}, float scaleFactor = 1, int sortOrder = 0) {
        canvas = AddCanvas("Canvas", screen, scaleFactor, sortOrder);
    }

    Canvas* AddCanvas(const std::string& name, Vector2 screen, float scaleFactor, int sortOrder) {
        SceneObject* object = client.GetScene().CreateObject(name);
        Canvas* c = object->Add<Canvas>();
        c->SetScreenSize(screen);
        c->SetScaleFactor(scaleFactor);
        c->SortOrder = sortOrder;
        return c;
    }

    // An element anchored at the middle of its parent (the canvas when null), centred on `position`.
    UIRect* Element(const std::string& name, Vector2 position, Vector2 size, UIRect* parent = nullptr,
                    bool takesPointers = true) {
        UIRect& under = parent ? *parent : canvas->Rect();
        SceneObject* object = client.GetScene().CreateObject(name, &under.GetTransform());
        UIRect* rect = object->Add<UIRect>();
        rect->SetAnchoredPosition(position);
        rect->SetSize(size);
        rect->TakesPointers = takesPointers;
        return rect;
    }

    static void Send(std::vector<PointerSample> samples) { UIPointerDispatcher::Dispatch(samples); }
    static void Tap(int id, Vector2 at) {
        Send({{id, TouchPhase::Began, at}});
        Send({{id, TouchPhase::Ended, at}});
    }

    TestClient client;
    Canvas* canvas = nullptr;
};
