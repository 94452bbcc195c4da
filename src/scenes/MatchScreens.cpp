/*
 * Turns the match screen settings into a live object tree and connects it to the GameUISystem.
 * Build makes the canvas and the system, then the elements in list order, keeping them by name so
 * that children find their parents. The same names then fill the system's layer fields, and the
 * touch controls go onto one of those layers last.
 */
#include "scenes/MatchScreens.h"

#include <map>
#include <string>

#include "hud/GameUISystem.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIRect.h"
#include "platform/ui/UIText.h"

// Loaded on the first call and kept for the rest of the program, so later edits to the file are
// not seen.
const MatchScreensSettings& MatchScreens::DefaultSettings() {
    static const MatchScreensSettings settings = MatchScreensSettings::Load();
    return settings;
}

GameUISystem* MatchScreens::Build(Scene& scene, const MatchScreensSettings& settings) {
    // Nothing wakes before the tree is whole and the system's fields are set.
    scene.BeginBuild();
    SceneObject* canvasObject = scene.CreateObject(CANVAS_NAME);
    canvasObject->SetActive(false);
    auto* canvas = canvasObject->Add<Canvas>();
    canvas->SetScaleFactor(settings.ScaleFactor);
    canvas->SortOrder = settings.SortOrder;

    // Created beside the canvas, not under it, so switching the canvas off leaves the system
    // active.
    SceneObject* systemObject = scene.CreateObject(SYSTEM_NAME);
    auto* system = systemObject->Add<GameUISystem>();
    system->GameUICanvas = Ref<SceneObject>(canvasObject);

    std::map<std::string, SceneObject*> built;
    for (const ScreenElementSetting& e : settings.Elements) {
        // `at` throws for an unknown parent; the settings' Check makes sure that parents come
        // first.
        Transform& parent = e.Parent.empty() ? canvasObject->GetTransform() : built.at(e.Parent)->GetTransform();
        SceneObject* object = scene.CreateObject(e.Name, &parent);
        object->SetActive(e.Active);
        auto* rect = object->Add<UIRect>();
        rect->SetAnchors(ScreenElementSetting::Pair(e.AnchorMin), ScreenElementSetting::Pair(e.AnchorMax));
        rect->SetAnchoredPosition(ScreenElementSetting::Pair(e.Position));
        rect->SetSize(ScreenElementSetting::Pair(e.Size));
        rect->SetPivot(ScreenElementSetting::Pair(e.Pivot));
        UIColor color = UIColor::Clamped(e.Color[0], e.Color[1], e.Color[2], e.Color[3]);
        if (e.Kind == "image" || e.Kind == "button") {
            auto* image = object->Add<UIImage>();
            image->SpriteId = e.Sprite;
            image->SetColor(color);
        }
        if (e.Kind == "text" || (e.Kind == "button" && !e.Text.empty())) {
            auto* text = object->Add<UIText>();
            text->SetContent(e.Text);
            // A button's colour goes to its image, so its label keeps the UIText default.
            if (e.Kind == "text") text->SetColor(color);
        }
        if (e.Kind == "button") {
            auto* button = object->Add<UIButton>();
            // Without a matching operation the button is still made, but nothing is bound to it.
            if (const GameUISystem::Operation* operation = GameUISystem::FindOperation(e.OnClick))
                system->Bind(*button, *operation);
        }
        built.emplace(e.Name, object);
    }
    for (const GameUISystem::LayerObject& layer : GameUISystem::LayerObjects())
        if (auto found = built.find(std::string(layer.Name)); found != built.end())
            system->*layer.Object = Ref<SceneObject>(found->second);
    // Has to follow the loop above, which sets UILayerCharacter.
    if (SceneObject* onFoot = system->UILayerCharacter.Get()) TouchControlsBuilder::Build(*UIRect::Of(*onFoot), settings.TouchControls);
    scene.EndBuild();
    return system;
}
