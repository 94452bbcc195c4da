#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <glm/mat3x3.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/ui/UIBox.h"

class Canvas;

// The rectangle of an interface element, laid out in its parent element's
// rectangle. The anchors mark a point or span of the parent (0-1 of its
// width and height); the size is added to that span (with equal anchors it is
// the element's size); the pivot (0-1 of the element) sits at the anchored
// position from the anchors' reference point, and the element turns and
// scales about it. Units are canvas units: the canvas's scale factor turns
// them into screen pixels. The element's place among its siblings decides
// what is in front: a later sibling is in front of an earlier one, and
// children are in front of their parent. The layout ignores the object's
// Transform pose; only the hierarchy comes from it.
class UIRect final : public Component {
public:
    // Positions and sizes beyond this many canvas units are clamped, so no layout overflows.
    static constexpr float MAX_EXTENT = 1e6f;
    static constexpr float MAX_SCALE = 1e3f;

    // Setters refuse a value that is not finite (logged, the old value stays)
    // and clamp the rest: anchors to 0-1 (the max no lower than the min),
    // pivots to +-MAX_SCALE, positions and sizes to +-MAX_EXTENT, scales to +-MAX_SCALE.
    Vector2 AnchorMin() const { return anchorMin_; }
    Vector2 AnchorMax() const { return anchorMax_; }
    void SetAnchors(Vector2 min, Vector2 max);
    Vector2 AnchoredPosition() const { return anchoredPosition_; }
    void SetAnchoredPosition(Vector2 position);
    Vector2 Size() const { return size_; }
    void SetSize(Vector2 size);
    Vector2 Pivot() const { return pivot_; }
    void SetPivot(Vector2 pivot);
    // Degrees, counter-clockwise on the screen, about the pivot; kept in (-360, 360).
    float Rotation() const { return rotation_; }
    void SetRotation(float degrees);
    Vector2 Scale() const { return scale_; }
    void SetScale(Vector2 scale);

    // Whether the UI raycast lists this element (and so whether a pointer down can land on it).
    bool TakesPointers = false;

    // Sibling order among the parent's child elements.
    void MoveToFirst();
    void MoveToLast();
    size_t SiblingIndex() const;
    // The child elements in sibling order (children without a UIRect, and nested canvases, are not part of it).
    std::vector<UIRect*> ChildElements() const;
    // The same, appended to `out` (walks that visit many elements reuse one buffer).
    void AppendChildElements(std::vector<UIRect*>& out) const;

    // The object's rectangle, found without a cast per component (walks over many elements ask this).
    static UIRect* Of(const SceneObject& object);
    // Whether a canvas sits on this element's object: it is a tree's root, not a child element.
    bool IsCanvasRoot() const { return canvasRoot_; }

    // The canvas this element is laid out on (itself for the canvas's own rectangle); null outside a canvas.
    Canvas* GetCanvas() const;

    // The rectangle in its own units, the pivot at the origin.
    UIBox LocalBox() const;
    // Own units to screen pixels; all zero outside a canvas or when the layout does not fit in floats.
    glm::dmat3 LocalToScreen() const;
    // The pivot on the screen.
    Vector2 ScreenPosition() const;
    // Moves the element so that its pivot lands on `screenPoint` (refused outside a canvas or for a NaN point).
    void SetScreenPosition(Vector2 screenPoint);
    // The four corners on the screen: bottom left, top left, top right, bottom right.
    std::array<Vector2, 4> ScreenCorners() const;
    // The screen box that holds the four corners; always finite.
    UIBox ScreenRect() const;
    // Whether the screen point is inside the turned, scaled rectangle.
    bool ContainsScreenPoint(Vector2 screenPoint) const;

    // Layout in a parent box: the box in own units and the matrix from own units to the parent's.
    struct Layout {
        UIBox Box;
        glm::dmat3 ToParent{1.0};
    };
    Layout LayoutIn(const UIBox& parentBox) const;
    // Whether a screen point lies in `box` seen through `localToScreen` (false for a matrix that cannot be inverted).
    static bool Hit(const glm::dmat3& localToScreen, const UIBox& box, Vector2 screenPoint);

private:
    friend class Canvas;
    UIRect* ParentElement() const;

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 anchoredPosition_{0, 0};
    Vector2 size_{100, 100};
    Vector2 pivot_{0.5f, 0.5f};
    float rotation_ = 0;
    double cos_ = 1;
    double sin_ = 0;
    bool canvasRoot_ = false;
    Vector2 scale_{1, 1};

    // Sibling order: keys handed out by the parent, lower first. A key is
    // only valid under the parent that gave it, so a moved element goes last.
    // The parent keeps its children as it last saw them: the Transform only
    // ever appends, so a child found out of that order was moved away and back.
    mutable const void* keyedUnder_ = nullptr;
    mutable std::vector<const Transform*> seenChildren_;
    mutable int64_t orderKey_ = 0;
    mutable int64_t nextLastKey_ = 0;
    mutable int64_t nextFirstKey_ = -1;
};
