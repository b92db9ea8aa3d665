/*
 * Stacks three paragraphs and a download link in one column, using the helpers inherited from
 * HintDialog; the system paragraph is made from the description passed in.
 */
#include "gui/dialogs/componenthintdialog.h"

#include <QVBoxLayout>

namespace {
constexpr int kTextWidth = 440;
}

ComponentHintDialog::ComponentHintDialog(const QString& osDescription, QWidget* parent)
    : HintDialog(QStringLiteral("缺少微软组件"), kTextWidth, parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    addText(layout,
            QStringLiteral("如果您看到本窗口，说明您的操作系统缺少微软.NET Framework组件，"
                           "本软件可能不能正常运行。"),
            "missingLabel");
    addText(layout, systemText(osDescription), "systemLabel");
    addText(layout, QStringLiteral("建议您下载并安装.NET Framework 3.5 中文版。"), "adviceLabel");
    addDownloadLink(layout);
    // The size follows the texts, so the user cannot resize the dialog.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
