/*
 * Reads the match interface's description and checks that a tree can be built from it in one pass.
 * Describe sets the limits of single fields, and Check covers the rules between elements. The
 * names of click operations and layers come from GameUISystem, so the data is held to the same
 * tables that MatchScreens uses for binding.
 */
#include "scenes/MatchScreensSettings.h"

#include <fmt/format.h>

#include <map>

#include "hud/GameUISystem.h"

namespace {
// Starts with "" so that an element without a click passes the OneOf test; an operation added to
// GameUISystem is accepted here without a change.
std::vector<std::string> OperationNames() {
    std::vector<std::string> names{""};
    for (const GameUISystem::Operation& operation : GameUISystem::Operations()) names.emplace_back(operation.Name);
    return names;
}
}  // namespace

// The exact counts of 2 and 4 matter: Pair and MatchScreens::Build index these lists without
// testing their length.
void ScreenElementSetting::Describe(DataSchema<ScreenElementSetting>& s) {
    using E = ScreenElementSetting;
    s.Field("name", &E::Name, "the element's object name, unique in the interface").Required().MaxLength(64);
    s.Field("parent", &E::Parent, "the element it is laid out in and shown with; \"\" for the canvas").MaxLength(64);
    s.Field("kind", &E::Kind, "panel: a rectangle only; image, text, button (an image that clicks, with an optional label)")
        .OneOf({"panel", "image", "text", "button"});
    s.Field("active", &E::Active, "whether it is switched on when the scene opens (the screen rules switch the layers)");
    s.Field("anchorMin", &E::AnchorMin, 0, 1, "x, y: the lower anchor, a share of the parent's width and height").Count(2, 2);
    s.Field("anchorMax", &E::AnchorMax, 0, 1, "x, y: the upper anchor").Count(2, 2);
    s.Field("position", &E::Position, -10000, 10000, "x, y canvas units from the anchors to the pivot").Count(2, 2);
    // May be negative to inset a stretched element: anchors 0 and 1 in a parent 1000 units wide
    // with a size of -20 give a width of 980.
    s.Field("size", &E::Size, -10000, 10000, "x, y canvas units added to the anchors' span (the size, with equal anchors)")
        .Count(2, 2);
    s.Field("pivot", &E::Pivot, -10, 10, "x, y: the point of the element that sits at its position, a share of its size")
        .Count(2, 2);
    s.Field("color", &E::Color, 0, 1, "red, green, blue, alpha of an image, a button or a text").Count(4, 4);
    s.Field("sprite", &E::Sprite, "the picture of an image or a button").MaxLength(64);
    s.Field("text", &E::Text, "the content of a text or a button's label; colour tags apply").MaxLength(256);
    s.Field("onClick", &E::OnClick, "the screen operation a button's click runs; \"\" for none").OneOf(OperationNames());
}

void MatchScreensSettings::Describe(DataSchema<MatchScreensSettings>& s) {
    using M = MatchScreensSettings;
    s.Field("scaleFactor", &M::ScaleFactor, 0.1f, 10, "screen pixels per canvas unit of the match interface");
    s.Field("sortOrder", &M::SortOrder, -1000, 1000, "canvases with a higher order are drawn and hit in front");
    s.Field("elements", &M::Elements, "the elements, each after the element it is laid out in").Required().Count(1, 4096);
    s.Field("touchControls", &M::TouchControls, "the touch pads and buttons placed on the on-foot layer UILayerCharacter");
}

// Check is private, so this type does not meet CheckedDataFile's SelfChecked concept, and the load
// and the check are paired here.
MatchScreensSettings MatchScreensSettings::Load(std::string_view name) {
    MatchScreensSettings settings = DataFile::Load<MatchScreensSettings>(name);
    settings.Check(DataFile::ShownName(name));
    return settings;
}

MatchScreensSettings MatchScreensSettings::LoadFromString(std::string_view name, std::string_view text) {
    MatchScreensSettings settings = DataFile::LoadFromString<MatchScreensSettings>(name, text);
    settings.Check(std::string(name));
    return settings;
}

void MatchScreensSettings::Check(const std::string& shownName) const {
    DataLocation at = DataLocation(shownName).Field("elements");
    // Holds the elements before the current one.
    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < Elements.size(); ++i) {
        const ScreenElementSetting& e = Elements[i];
        DataLocation here = at.Element(i);
        // An empty name could not be referred to, since "" as a parent means the canvas.
        if (e.Name.empty()) here.Field("name").FailHere("is empty");
        if (seen.contains(e.Name)) here.Field("name").FailHere(fmt::format("\"{}\" is listed twice", e.Name));
        // Refuses unknown and later parents, and also an element naming itself, because its own
        // name is added at the end of the pass. This rules out cycles.
        if (!e.Parent.empty() && !seen.contains(e.Parent))
            here.Field("parent").FailHere(fmt::format("\"{}\" is not an element listed before this one", e.Parent));
        // Build reads OnClick for buttons alone, so elsewhere it would be silently ignored.
        if (!e.OnClick.empty() && e.Kind != "button")
            here.Field("onClick").FailHere(fmt::format("is for buttons only; kind is \"{}\"", e.Kind));
        seen.emplace(e.Name, i);
    }
    // Runs after the loop, when all names are known. Without it a missing layer would leave its
    // GameUISystem field unset.
    for (const GameUISystem::LayerObject& layer : GameUISystem::LayerObjects())
        if (!seen.contains(std::string(layer.Name))) at.FailHere(fmt::format("the layer \"{}\" is missing", layer.Name));
}
