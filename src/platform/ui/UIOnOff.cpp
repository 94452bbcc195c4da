/*
 * Passes the switch to the owning object, whose deactivation raises the event.
 */
#include "platform/ui/UIOnOff.h"

#include "platform/engine/SceneObject.h"

bool UIOnOff::IsOn() const { return Owner().IsActiveInTree(); }

void UIOnOff::SetOn(bool on) { Owner().SetActive(on); }

void UIOnOff::OnDeactivate() { EventSwitchedOff.Raise(); }
