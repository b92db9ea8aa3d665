#pragma once

#include <QString>
#include <functional>

// Thin operations over the desktop: open addresses, files and folders, pick folders, the
// feedback mail and the notification sounds. Failures are silent unless a message is named.
namespace Shell {

// Opens the address in the user's browser. useWindowList asks for a new window of the
// running browser; here both routes end in the desktop's default handler.
void openUrl(const QString& address, bool useWindowList = false);
// Opens the file with its default program; "文件不存在！" when it is missing.
void openFile(const QString& path);
// Opens the containing folder with the file selected; true when the desktop did it.
bool openFolderAndSelect(const QString& path);
// Opens the file in the desktop's text editor; true when an editor was started.
bool openInTextEditor(const QString& path);
// Folder picker starting at the parent of the given folder (or the folder of a given file);
// the chosen path ends with "/"; on cancel the initial text (with "/" appended) comes back.
QString browseForFolder(const QString& initial, const QString& title);
// Opens a mail to the vendor's feedback address (a setting; nothing happens when empty).
void sendFeedbackMail();
// Plays notification sound 101, 102 or 103, writing its file once into the data folder.
void playSoundResource(int number);
// Paths have no short form here.
QString shortPath(const QString& path);

// What the desktop is asked to do. The GUI installs the real desktop, tests a recorder;
// with none installed (command line) nothing happens and the answer is false.
enum class Action { OpenAddress, OpenFile, ShowInFolder, PlaySound, OpenInTextEditor };
using Launcher = std::function<bool(Action action, const QString& target)>;
void setLauncher(Launcher launcher);

} // namespace Shell
