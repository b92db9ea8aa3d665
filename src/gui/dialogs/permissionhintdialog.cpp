/*
 * Stacks the executable's name, the system line, the instructions, a picture, the advice and the
 * download button in one column, using the text and link helpers of HintDialog.
 */
#include "gui/dialogs/permissionhintdialog.h"

#include "core/base/appconfig.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace {
// A little wider than the picture.
constexpr int kTextWidth = 460;
} // namespace

PermissionHintDialog::PermissionHintDialog(const QString& osDescription, QWidget* parent)
    : HintDialog(QStringLiteral("软件运行权限不足，或者缺少微软组件"), kTextWidth, parent)
{
    const QString executable = AppConfig::executableName();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);
    addText(layout, executable, "executableLabel");
    addText(layout, systemText(osDescription), "systemLabel");
    addText(layout, instructionsText(executable), "instructionsLabel");
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("settingsPicture"));
    picture->setPixmap(QPixmap(QStringLiteral(":/permission-hint.png")));
    // The label keeps this size whatever the pixmap's own size is, so the window's layout doesn't
    // depend on the image. At 377 it is narrower than the 460 of the texts, hence the centring.
    picture->setFixedSize(377, 480);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    addText(layout,
            QStringLiteral("如果按照以上设置，仍然出现此弹出框，建议您下载并安装.NET Framework 3.5 "
                           "中文版。"),
            "adviceLabel");
    addDownloadLink(layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Pass the name without its extension: "Demo" gives "Demo.exe文件" in the sentence, while "Demo.exe"
// would double the suffix.
QString PermissionHintDialog::instructionsText(const QString& executableName)
{
    return QStringLiteral("请找到安装本软件的目标文件夹，选中") + executableName +
           QStringLiteral(".exe文件，右击鼠标，弹出菜单，点击“属性”，弹出属性窗口，切换到“兼容性”"
                          "页标签，按照以下图片设置，点击确定。");
}
