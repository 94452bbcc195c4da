/*
 * Places an element inside its parent and maps between its own units and the screen. LayoutIn
 * turns anchors, size, pivot, scale and rotation into a box and a matrix to the parent; Resolve
 * chains these matrices from the canvas down, and the screen queries build on it. Nothing of the
 * layout is stored, so a query reflects the current setters but walks up to the canvas. Sibling
 * order is kept apart from the Transform's, in keys that AppendChildElements brings up to date
 * whenever children are listed.
 */
#include "platform/ui/UIRect.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"

namespace {

bool Finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

Vector2 Clamp(Vector2 v, float low, float high) { return {Math::Clamp(v.x, low, high), Math::Clamp(v.y, low, high)}; }

// Returns true when the caller must give up, leaving its old value in place.
bool Refused(bool finite, const char* what) {
    if (!finite) Log::Warning("UIRect::{} - refused a value that is not finite", what);
    return !finite;
}

bool FiniteMatrix(const glm::dmat3& m) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (!std::isfinite(m[c][r]) || std::abs(m[c][r]) > 1e20) return false;
    return true;
}

Vector2 Apply(const glm::dmat3& m, Vector2 p) {
    glm::dvec3 q = m * glm::dvec3(p.x, p.y, 1.0);
    return {static_cast<float>(q.x), static_cast<float>(q.y)};
}

}  // namespace

void UIRect::SetAnchors(Vector2 min, Vector2 max) {
    if (Refused(Finite(min) && Finite(max), "SetAnchors")) return;
    anchorMin_ = Clamp(min, 0, 1);
    // Raises the upper anchor to the lower one per axis, so the anchored span is not negative:
    // (0.5, 0) with (0.2, 1) gives an upper anchor of (0.5, 1).
    anchorMax_ = glm::max(Clamp(max, 0, 1), anchorMin_);
}

void UIRect::SetAnchoredPosition(Vector2 position) {
    if (Refused(Finite(position), "SetAnchoredPosition")) return;
    anchoredPosition_ = Clamp(position, -MAX_EXTENT, MAX_EXTENT);
}

void UIRect::SetSize(Vector2 size) {
    if (Refused(Finite(size), "SetSize")) return;
    size_ = Clamp(size, -MAX_EXTENT, MAX_EXTENT);
}

void UIRect::SetPivot(Vector2 pivot) {
    if (Refused(Finite(pivot), "SetPivot")) return;
    // The limit is the one for scales, not the anchors' 0-1.
    pivot_ = Clamp(pivot, -MAX_SCALE, MAX_SCALE);
}

void UIRect::SetRotation(float degrees) {
    if (Refused(std::isfinite(degrees), "SetRotation")) return;
    // Keeps the sign: 450 becomes 90 and -450 becomes -90. The sine and cosine below are what
    // LayoutIn reads, so they must change together with the angle.
    rotation_ = std::fmod(degrees, 360.0f);
    const double radians = static_cast<double>(rotation_) * Math::Deg2Rad;
    cos_ = std::cos(radians);
    sin_ = std::sin(radians);
}

void UIRect::SetScale(Vector2 scale) {
    if (Refused(Finite(scale), "SetScale")) return;
    scale_ = Clamp(scale, -MAX_SCALE, MAX_SCALE);
}

UIRect* UIRect::Of(const SceneObject& object) {
    for (const auto& component : object.Components())
        if (typeid(*component) == typeid(UIRect) && component->Alive()) return static_cast<UIRect*>(component.get());
    return nullptr;
}

UIRect* UIRect::ParentElement() const {
    // A canvas root ends the chain, even when its object sits under another element.
    if (canvasRoot_) return nullptr;
    Transform* parent = GetTransform().Parent();
    return parent ? Of(parent->Owner()) : nullptr;
}

Canvas* UIRect::GetCanvas() const {
    const UIRect* r = this;
    while (UIRect* parent = r->ParentElement()) r = parent;
    // Null when the topmost element reached is not a canvas root, as in a part not yet attached to
    // a canvas.
    return r->canvasRoot_ ? r->Get<Canvas>() : nullptr;
}

// Lists children in drawing order, appending to what the caller already has in the list. Though
// const, it updates the order keys and the remembered child list, so a listing also records
// children that came or went since the last one.
void UIRect::AppendChildElements(std::vector<UIRect*>& out) const {
    const auto& children = GetTransform().Children();
    const bool unchanged = children.size() == seenChildren_.size() &&
                           std::equal(children.begin(), children.end(), seenChildren_.begin());
    const size_t first = out.size();
    size_t seen = 0;  // survivors keep their relative order in the Transform's list
    for (const Transform* child : children) {
        bool inOrder = unchanged;
        if (!unchanged) {
            // Searches onward from the last match, so a child that left and came back counts as
            // new: with A, B, C remembered and B, C, A now, B and C match and A gets a new last
            // key.
            auto found = std::find(seenChildren_.begin() + static_cast<std::ptrdiff_t>(seen), seenChildren_.end(), child);
            inOrder = found != seenChildren_.end();
            if (inOrder) seen = static_cast<size_t>(found - seenChildren_.begin()) + 1;
        }
        SceneObject& object = child->Owner();
        UIRect* rect = Of(object);
        if (!rect) continue;
        // A child new to this parent, or back in it, goes after the others.
        if (rect->keyedUnder_ != this || !inOrder) {
            rect->keyedUnder_ = this;
            rect->orderKey_ = nextLastKey_++;
        }
        // Skipped after the key is set, so a child canvas holds a place in the order though it is
        // not listed.
        if (object.IsDestroying() || rect->canvasRoot_) continue;
        out.push_back(rect);
    }
    if (!unchanged) seenChildren_.assign(children.begin(), children.end());
    auto byKey = [](const UIRect* a, const UIRect* b) { return a->orderKey_ < b->orderKey_; };
    auto begin = out.begin() + static_cast<std::ptrdiff_t>(first);
    // Sorts just the part added here; the raycast keeps other levels' children in the same list.
    if (!std::is_sorted(begin, out.end(), byKey)) std::stable_sort(begin, out.end(), byKey);
}

std::vector<UIRect*> UIRect::ChildElements() const {
    std::vector<UIRect*> children;
    AppendChildElements(children);
    return children;
}

void UIRect::MoveToFirst() {
    UIRect* parent = ParentElement();
    if (!parent) return;
    // This also records the element itself as seen. Otherwise the next listing could take it for a
    // new child and replace the key set below with a last one.
    parent->ChildElements();  // siblings keep their order below this one
    keyedUnder_ = parent;
    // The counter runs down, so of two elements moved to first, the later one ends up in front of
    // the other in the list.
    orderKey_ = parent->nextFirstKey_--;
}

void UIRect::MoveToLast() {
    UIRect* parent = ParentElement();
    if (!parent) return;
    // Brings the siblings' keys up to date first, so the key taken below comes after theirs.
    parent->ChildElements();
    keyedUnder_ = parent;
    orderKey_ = parent->nextLastKey_++;
}

size_t UIRect::SiblingIndex() const {
    UIRect* parent = ParentElement();
    if (!parent) return 0;
    auto siblings = parent->ChildElements();
    // An element missing from the list, such as one being destroyed, gets the number of listed
    // siblings.
    return static_cast<size_t>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

// For a parent box 0 to 200 wide, anchors 0 and 1, size -20 and pivot 0.5, the span is 200 - 20 =
// 180 and the reference is 100. The box then runs from -90 to 90 around the pivot, which lies at
// 100 plus the anchored position.
UIRect::Layout UIRect::LayoutIn(const UIBox& parentBox) const {
    const glm::dvec2 parentMin(parentBox.Min);
    const glm::dvec2 parentSize(parentBox.Size());
    const glm::dvec2 anchorLow = parentMin + parentSize * glm::dvec2(anchorMin_);
    const glm::dvec2 anchorHigh = parentMin + parentSize * glm::dvec2(anchorMax_);
    const glm::dvec2 span = anchorHigh - anchorLow + glm::dvec2(size_);
    const glm::dvec2 reference = anchorLow + (anchorHigh - anchorLow) * glm::dvec2(pivot_);
    const glm::dvec2 position = reference + glm::dvec2(anchoredPosition_);

    Layout layout;
    // The box is set around the pivot, so the pivot is the element's own (0, 0), and scale and
    // rotation turn about it.
    const glm::dvec2 low = -glm::dvec2(pivot_) * span;
    layout.Box.Min = Vector2(low);
    layout.Box.Max = Vector2(low + span);
    const double c = cos_, s = sin_;
    // Columns: the element's x axis, its y axis, its pivot in the parent's units.
    layout.ToParent = glm::dmat3(glm::dvec3(c * scale_.x, s * scale_.x, 0), glm::dvec3(-s * scale_.y, c * scale_.y, 0),
                                 glm::dvec3(position, 1));
    return layout;
}

namespace {

// The element's own box and matrix to the screen, from its canvas down.
bool Resolve(const UIRect& rect, UIBox& box, glm::dmat3& toScreen) {
    if (rect.IsCanvasRoot()) {
        const Canvas* canvas = rect.Get<Canvas>();
        if (!canvas) return false;
        box = canvas->Box();
        toScreen = canvas->ToScreen();
        return true;
    }
    Transform* parent = rect.GetTransform().Parent();
    const UIRect* parentRect = parent ? UIRect::Of(parent->Owner()) : nullptr;
    // A parent object without a UIRect breaks the chain, and the element has no place on the
    // screen.
    if (!parentRect) return false;
    UIBox parentBox;
    glm::dmat3 parentToScreen;
    if (!Resolve(*parentRect, parentBox, parentToScreen)) return false;
    UIRect::Layout layout = rect.LayoutIn(parentBox);
    box = layout.Box;
    // The parent's matrix stands on the left: a point goes to the parent's units first, then to
    // the screen.
    toScreen = parentToScreen * layout.ToParent;
    return true;
}

}  // namespace

UIBox UIRect::LocalBox() const {
    UIBox box;
    glm::dmat3 toScreen;
    if (!Resolve(*this, box, toScreen)) return {};
    return box;
}

glm::dmat3 UIRect::LocalToScreen() const {
    UIBox box;
    glm::dmat3 toScreen;
    // The zero matrix marks an element that cannot be placed. ScreenPosition then gives (0, 0),
    // and SetScreenPosition stops at its determinant test.
    if (!Resolve(*this, box, toScreen) || !FiniteMatrix(toScreen)) return glm::dmat3(0.0);
    return toScreen;
}

Vector2 UIRect::ScreenPosition() const { return Apply(LocalToScreen(), {0, 0}); }

void UIRect::SetScreenPosition(Vector2 screenPoint) {
    if (Refused(Finite(screenPoint), "SetScreenPosition")) return;
    UIRect* parent = ParentElement();
    if (!parent) return;
    const glm::dmat3 parentToScreen = parent->LocalToScreen();
    // Covers a parent that cannot be placed and one scaled to nothing, neither of which has an
    // inverse.
    if (std::abs(glm::determinant(parentToScreen)) < 1e-12) return;
    const glm::dvec3 inParent = glm::inverse(parentToScreen) * glm::dvec3(screenPoint.x, screenPoint.y, 1.0);
    // The pivot's place in the parent without the anchored position, then the offset that moves it there.
    Layout layout = LayoutIn(parent->LocalBox());
    // With the reference at (100, 50) and the wanted place at (130, 40) in the parent, the
    // anchored position becomes (30, -10).
    const glm::dvec2 reference = glm::dvec2(layout.ToParent[2]) - glm::dvec2(anchoredPosition_);
    SetAnchoredPosition(Vector2(glm::dvec2(inParent) - reference));
}

std::array<Vector2, 4> UIRect::ScreenCorners() const {
    UIBox box;
    glm::dmat3 toScreen;
    // Without a usable matrix all four corners are (0, 0), and ScreenRect becomes an empty box
    // there.
    if (!Resolve(*this, box, toScreen) || !FiniteMatrix(toScreen)) return {};
    return {Apply(toScreen, box.Min), Apply(toScreen, {box.Min.x, box.Max.y}), Apply(toScreen, box.Max),
            Apply(toScreen, {box.Max.x, box.Min.y})};
}

UIBox UIRect::ScreenRect() const {
    auto corners = ScreenCorners();
    // Starts from a real corner, not from zero, so the box is not stretched to the screen's
    // origin. For a turned element it is the upright box around it.
    UIBox box{corners[0], corners[0]};
    for (const Vector2& corner : corners) {
        box.Min = glm::min(box.Min, corner);
        box.Max = glm::max(box.Max, corner);
    }
    return box;
}

bool UIRect::Hit(const glm::dmat3& m, const UIBox& box, Vector2 screenPoint) {
    // The matrix is affine: undo the translation, then the 2 x 2 part.
    const double det = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    // Written as a negated comparison so that a NaN determinant is refused too. An element scaled
    // to zero on an axis cannot be hit.
    if (!(std::abs(det) >= 1e-12) || !FiniteMatrix(m)) return false;
    const double px = screenPoint.x - m[2][0], py = screenPoint.y - m[2][1];
    // Inverts the 2 x 2 part by hand: with scale 2 and offset (10, 0), the point (30, 0) gives px
    // = 20, det = 4 and x = 2 * 20 / 4 = 10.
    const double x = (m[1][1] * px - m[1][0] * py) / det;
    const double y = (m[0][0] * py - m[0][1] * px) / det;
    // A negative size or scale mirrors the box; it still covers the span between its edges.
    const double x0 = std::min(box.Min.x, box.Max.x), x1 = std::max(box.Min.x, box.Max.x);
    const double y0 = std::min(box.Min.y, box.Max.y), y1 = std::max(box.Min.y, box.Max.y);
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

bool UIRect::ContainsScreenPoint(Vector2 screenPoint) const {
    UIBox box;
    glm::dmat3 toScreen;
    // Tests geometry alone: TakesPointers and whether the element is switched on play no part.
    return Resolve(*this, box, toScreen) && Hit(toScreen, box, screenPoint);
}
