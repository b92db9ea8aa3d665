#pragma once

#include "gui/dialogs/hintdialog.h"

// The permission and compatibility hint ("软件运行权限不足，或者缺少微软组件"): how to set
// the program's compatibility settings, with a picture of them, and where to download the
// component when that does not help.
class PermissionHintDialog final : public HintDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PermissionHintDialog)

public:
    explicit PermissionHintDialog(const QString& osDescription, QWidget* parent = nullptr);

    // The instructions naming the executable: its name goes directly before ".exe文件".
    static QString instructionsText(const QString& executableName);
};
