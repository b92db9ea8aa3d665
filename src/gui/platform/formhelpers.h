#pragma once

#include "gui/platform/windowregistry.h"

#include <QPointer>

// Tests for loaded windows and live elements of control arrays.
namespace UiHelpers {

// True when a loaded window has that name (compared without regard to case).
inline bool IsFormLoaded(const QString& name)
{
    return Forms::isLoaded(name);
}

// True while the control an array slot points at is alive; a slot whose control was
// unloaded (deleted) reads false, so it can be used again.
template <class Control> bool ControlExists(const QPointer<Control>& control)
{
    return !control.isNull();
}

} // namespace UiHelpers
