#pragma once

#include <QString>
#include <QUrl>

// Opening addresses, files and folders with the desktop's handlers. Every route goes
// through one replaceable Desktop, so tests record what would be opened instead.
namespace ShellHelpers {

class Desktop
{
public:
    virtual ~Desktop() = default;
    // Opens an address or local file with its default handler; false when refused.
    virtual bool openUrl(const QUrl& url) = 0;
    // Shows the file's folder with the file selected; false when no file manager did.
    virtual bool showItemInFolder(const QString& filePath) = 0;

    static Desktop& instance();
    // Replaces the desktop (tests); nullptr restores the real one.
    static void setInstance(Desktop* desktop);
};

// Opens a web address in the user's browser; an empty address does nothing. The flag of
// the browser's window list makes no difference here: the desktop decides the window.
void OpenUrl(const QString& address, bool useWindowList);
// Opens an existing file with its associated program; a missing file shows "文件不存在！".
void OpenFile(const QString& path);
// Opens the folder holding the file with the file selected (or, when no file manager can
// select items, the folder itself); false when the file is missing or nothing opened.
bool OpenFolderAndSelect(const QString& path);
// Opens a folder in the file manager.
void OpenFolder(const QString& folder);
// Opens a local path or an address in the web browser.
void OpenInBrowser(const QString& pathOrAddress);

// The folder picker. It opens on the initial text up to its last separator before the
// final character ("/a/b/" and "/a/b" both open on "/a/"), or on "/" when that folder does
// not exist. Gives the chosen folder ending in "/"; when cancelled, the initial text with
// a separator appended when missing.
QString BrowseForFolder(const QString& initial, const QString& title);

} // namespace ShellHelpers
