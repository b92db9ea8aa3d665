#pragma once

#include <QString>
#include <QWidget>
#include <functional>

// Every top-level window of the program, by what it is.
enum class WindowKey {
    Cover,
    Search,
    Download,
    WordTool,
    CacheViewer,
    CopyFiles,
    UrlReplace,
    Options,
    About,
    Usage,
    PermissionHint,
    ComponentHint,
};

// The program's top-level windows, opened by key so that windows never include each other.
// A window is "loaded" from its creation until it unloads; a hidden window still counts.
// Each window's objectName is its stored name (the settings section of its placement).
namespace WindowRegistry {

// The stored name of a window: "fWebSearch", "fFileDownload", "FilesDeal", ...
QString nameOf(WindowKey key);

QWidget* find(WindowKey key);
bool isLoaded(WindowKey key);

// Called by a window whose unload has been accepted, so it stops counting as loaded
// before its deferred deletion.
void markUnloaded(QWidget* window);

// The composition root (main, tests) tells how each window is created.
using Factory = std::function<QWidget*()>;
void setFactory(WindowKey key, Factory factory);
// The loaded window, or a new one from its factory (nullptr when none is registered).
QWidget* getOrCreate(WindowKey key);
// Shows the window, created when needed; a modal one (dialogs) waits until it closes.
void open(WindowKey key, bool modal = false);

// The three work windows (search, download, Word tool) end their unload with this: the
// return rule registered by the cover runs when neither of the other two is loaded.
void workWindowClosed(WindowKey closing);
// Told the key of every work window whose unload was accepted, before the return rule.
void addUnloadListener(std::function<void(WindowKey)> listener);
void setReturnRule(std::function<void()> rule);

} // namespace WindowRegistry
