#pragma once

#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Object.h"

class Canvas;
class UIRect;

struct UIRaycastHit {
    Ref<UIRect> Element;
    Ref<Canvas> OnCanvas;
};

// Lists every element under a screen point that takes pointers, front to
// back: canvases by sort order, and in a canvas later siblings before earlier
// ones and children before their parent. Switched-off elements, elements
// being destroyed and everything under them are left out.
class UIRaycast {
public:
    static std::vector<UIRaycastHit> All(Vector2 screenPoint);
    // The same into `hits` (cleared first), for callers that ask every frame.
    static void All(Vector2 screenPoint, std::vector<UIRaycastHit>& hits);
    // The front-most element under the point, or null.
    static UIRect* Front(Vector2 screenPoint);
};
