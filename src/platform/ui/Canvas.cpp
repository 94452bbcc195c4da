/*
 * Keeps a per-client list of the activated canvases and converts between canvas units and screen
 * pixels. Activation adds a canvas to the list, and deactivation or destruction takes it out.
 * FrontToBack sorts a fresh copy on each call, so a changed SortOrder counts from the next call.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIPointerDispatcher.h"
#include "platform/ui/UIRect.h"

namespace {

struct CanvasRegistry {
    std::vector<Ref<Canvas>> Active;
    uint64_t NextSerial = 1;
};

PerClient<CanvasRegistry> registry;

// Also drops references whose canvas is gone.
void Unregister(Canvas* canvas) {
    auto& list = registry->Active;
    list.erase(std::remove_if(list.begin(), list.end(), [canvas](const Ref<Canvas>& c) { return !c || c == canvas; }),
               list.end());
}

}  // namespace

void Canvas::SetScaleFactor(float factor) {
    if (!std::isfinite(factor) || factor <= 0) {
        Log::Warning("Canvas::SetScaleFactor - refused {}", factor);
        return;
    }
    // 250 becomes 100 and 0.001 becomes 0.01; a refused value leaves the old factor in place.
    scaleFactor_ = Math::Clamp(factor, MIN_SCALE_FACTOR, MAX_SCALE_FACTOR);
}

void Canvas::SetScreenSize(Vector2 size) {
    if (!std::isfinite(size.x) || !std::isfinite(size.y)) {
        Log::Warning("Canvas::SetScreenSize - refused a size that is not finite");
        return;
    }
    screenSize_ = {Math::Clamp(size.x, 0, MAX_SCREEN_SIDE), Math::Clamp(size.y, 0, MAX_SCREEN_SIDE)};
}

UIRect& Canvas::Rect() const {
    UIRect* rect = UIRect::Of(Owner());
    if (!rect) throw std::logic_error("Canvas::Rect - the canvas " + Owner().Name() + " has no UIRect");
    return *rect;
}

// A 1280 by 720 screen at factor 2 gives a box of 640 by 360 units.
UIBox Canvas::Box() const { return {{0, 0}, screenSize_ / scaleFactor_}; }

glm::dmat3 Canvas::ToScreen() const {
    glm::dmat3 scale(static_cast<double>(scaleFactor_));
    // The constructor puts the factor on the whole diagonal; the last entry must be 1 so that the
    // homogeneous coordinate of a point is not scaled too.
    scale[2][2] = 1.0;
    return scale;
}

std::vector<Canvas*> Canvas::FrontToBack() {
    std::vector<Canvas*> canvases;
    for (const Ref<Canvas>& c : registry->Active)
        if (Canvas* canvas = c.Get(); canvas && !canvas->Owner().IsDestroying()) canvases.push_back(canvas);
    std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
        // Serials are unique within a client, so the order has no ties.
        return a->SortOrder != b->SortOrder ? a->SortOrder > b->SortOrder : a->serial_ > b->serial_;
    });
    return canvases;
}

void Canvas::OnCreate() {
    // Taken once at creation, so switching a canvas off and on does not bring it in front of its
    // equals.
    serial_ = registry->NextSerial++;
    UIRect* rect = UIRect::Of(Owner());
    if (!rect) rect = Owner().Add<UIRect>();
    rect->canvasRoot_ = true;
}

void Canvas::OnActivate() {
    // Removing it first keeps the canvas in the list only once.
    Unregister(this);
    registry->Active.emplace_back(this);
    UIPointerDispatcher::Install();
}

void Canvas::OnDeactivate() { Unregister(this); }

void Canvas::OnDestruction() {
    Unregister(this);
    if (UIRect* rect = UIRect::Of(Owner())) rect->canvasRoot_ = false;
}
