/*
 * Finds the elements under a point by walking each visible canvas from its root down, carrying the
 * box and the matrix to the screen along so that they need not be worked out again from the root
 * for each element. Hits are gathered back to front, then each canvas's share is reversed.
 */
#include "platform/ui/UIRaycast.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIRect.h"

namespace {

struct Walk {
    Vector2 Point;
    Canvas* OnCanvas;
    std::vector<UIRaycastHit>& Hits;  // in drawing order (back to front) while walking
    std::vector<UIRect*> Children;    // shared buffer of every level's children
};

bool Visible(const UIRect& rect) {
    const SceneObject& object = rect.Owner();
    return rect.Enabled() && object.IsActiveInTree() && !object.IsDestroying();
}

void Visit(Walk& walk, UIRect& rect, const UIBox& box, const glm::dmat3& toScreen) {
    // A miss does not end the walk: children may reach outside their parent's box, or take
    // pointers when it does not.
    if (rect.TakesPointers && UIRect::Hit(toScreen, box, walk.Point)) walk.Hits.push_back({&rect, walk.OnCanvas});
    const size_t first = walk.Children.size();
    rect.AppendChildElements(walk.Children);
    const size_t last = walk.Children.size();
    // Goes by index because deeper calls append to the same buffer and may move its storage.
    for (size_t i = first; i < last; ++i) {
        UIRect& child = *walk.Children[i];
        if (!Visible(child)) continue;
        UIRect::Layout layout = child.LayoutIn(box);
        Visit(walk, child, layout.Box, toScreen * layout.ToParent);
    }
    // Drops this level's children, so the caller's range is as it was.
    walk.Children.resize(first);
}

}  // namespace

void UIRaycast::All(Vector2 screenPoint, std::vector<UIRaycastHit>& hits) {
    hits.clear();
    if (!std::isfinite(screenPoint.x) || !std::isfinite(screenPoint.y)) return;
    for (Canvas* canvas : Canvas::FrontToBack()) {
        UIRect* root = UIRect::Of(canvas->Owner());
        if (!root || !Visible(*root)) continue;
        const size_t first = hits.size();
        Walk walk{screenPoint, canvas, hits, {}};
        Visit(walk, *root, canvas->Box(), canvas->ToScreen());
        // Reverses this canvas's hits alone: root, A, B becomes B, A, root, behind those of
        // canvases further in front.
        std::reverse(hits.begin() + static_cast<std::ptrdiff_t>(first), hits.end());
    }
}

std::vector<UIRaycastHit> UIRaycast::All(Vector2 screenPoint) {
    std::vector<UIRaycastHit> hits;
    All(screenPoint, hits);
    return hits;
}

UIRect* UIRaycast::Front(Vector2 screenPoint) {
    std::vector<UIRaycastHit> hits;
    All(screenPoint, hits);
    return hits.empty() ? nullptr : hits.front().Element.Get();
}
