#pragma once

#include "gui/dialogs/hintdialog.h"

// The missing-component hint ("缺少微软组件"): what is missing, the operating system and
// where to download the component.
class ComponentHintDialog final : public HintDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ComponentHintDialog)

public:
    explicit ComponentHintDialog(const QString& osDescription, QWidget* parent = nullptr);
};
