#pragma once

#include <QString>
#include <functional>

class QWidget;

// Thin operations over the desktop: open addresses, files and folders, pick folders, the
// feedback mail and the notification sounds. Failures are silent unless a message is named.
namespace Shell {

// Opens the address in the user's browser. useWindowList asks for a new window of the
// running browser; here both routes end in the desktop's default handler.
void OpenUrl(const QString& address, bool useWindowList = false);
// Opens the file with its default program; "文件不存在！" when it is missing.
void OpenFile(const QString& path, QWidget* owner = nullptr);
// Opens the containing folder with the file selected; true when the desktop did it.
bool OpenFolderAndSelect(const QString& path);
// Folder picker starting at the parent of the given folder (or the folder of a given file);
// the chosen path ends with "/"; on cancel the initial text (with "/" appended) comes back.
QString BrowseForFolder(QWidget* owner, const QString& initial, const QString& title,
                        bool filesToo = false);
// Opens a mail to the vendor's feedback address (a setting; nothing happens when empty).
void SendFeedbackMail(QWidget* owner = nullptr);
// Plays notification sound 101, 102 or 103, writing its file once into the data folder.
void PlaySoundResource(int number);
// Paths have no short form here.
QString GetShortPath(const QString& path);

// What the desktop is asked to do; tests install a recorder instead of starting programs.
enum class Action { OpenAddress, OpenFile, ShowInFolder, PlaySound };
using Launcher = std::function<bool(Action action, const QString& target)>;
// nullptr restores the real desktop.
void setLauncher(Launcher launcher);

} // namespace Shell
