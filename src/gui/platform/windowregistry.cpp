/*
 * Finds and opens the program's windows by key, without keeping a table of open ones: a window is
 * loaded when a top-level widget carries the key's stored name as its objectName. Factories,
 * unload listeners and the return rule live in function-local statics shared by the functions
 * below. A factory must be set before its window is first opened. A closing work window clears its
 * name first and then reports itself.
 */
#include "gui/platform/windowregistry.h"

#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QList>

namespace {

QHash<WindowKey, WindowRegistry::Factory>& factories()
{
    // Built on the first call, so registering works however early it happens.
    static QHash<WindowKey, WindowRegistry::Factory> table;
    return table;
}

QList<std::function<void(WindowKey)>>& unloadListeners()
{
    static QList<std::function<void(WindowKey)>> listeners;
    return listeners;
}

std::function<void()>& returnRule()
{
    static std::function<void()> rule;
    return rule;
}

} // namespace

namespace WindowRegistry {

QString nameOf(WindowKey key)
{
    switch (key) {
    case WindowKey::Cover:
        return QStringLiteral("fCover");
    case WindowKey::Search:
        return QStringLiteral("fWebSearch");
    case WindowKey::Download:
        return QStringLiteral("fFileDownload");
    case WindowKey::WordTool:
        return QStringLiteral("FilesDeal");
    case WindowKey::CacheViewer:
        return QStringLiteral("fIEcache");
    case WindowKey::CopyFiles:
        return QStringLiteral("Form_Copy_Move");
    case WindowKey::UrlReplace:
        return QStringLiteral("UrlReplace");
    case WindowKey::Options:
        return QStringLiteral("fOption");
    case WindowKey::About:
        return QStringLiteral("frmAbout");
    case WindowKey::Usage:
        return QStringLiteral("fUse");
    case WindowKey::PermissionHint:
        return QStringLiteral("Net352");
    case WindowKey::ComponentHint:
        return QStringLiteral("Net35");
    }
    return {};
}

QWidget* find(WindowKey key)
{
    const QString name = nameOf(key);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->objectName() == name)
            return window;
    }
    return nullptr;
}

bool isLoaded(WindowKey key)
{
    return find(key) != nullptr;
}

// The widget stays among the top-level widgets until it is deleted; clearing its name is what
// makes find() pass over it.
void markUnloaded(QWidget* window)
{
    if (window)
        window->setObjectName(QString());
}

void setFactory(WindowKey key, Factory factory)
{
    factories().insert(key, std::move(factory));
}

QWidget* getOrCreate(WindowKey key)
{
    if (QWidget* existing = find(key))
        return existing;
    const auto it = factories().constFind(key);
    if (it == factories().constEnd() || !*it)
        return nullptr;
    QWidget* created = (*it)();
    // Set after the factory has run, so the stored name replaces any other name and the next
    // find() succeeds.
    if (created)
        created->setObjectName(nameOf(key));
    return created;
}

void open(WindowKey key, bool modal)
{
    QWidget* window = getOrCreate(key);
    if (!window)
        return;
    if (modal) {
        if (auto* dialog = qobject_cast<QDialog*>(window)) {
            dialog->exec();
            return;
        }
        // A window that is not a QDialog has no exec(): it blocks input to the others, but open()
        // returns at once.
        window->setWindowModality(Qt::ApplicationModal);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void workWindowClosed(WindowKey closing)
{
    for (const auto& listener : std::as_const(unloadListeners()))
        listener(closing);
    for (const WindowKey key : {WindowKey::Search, WindowKey::Download, WindowKey::WordTool}) {
        // The closing window is skipped, so the result does not depend on whether it has already
        // been unmarked.
        if (key != closing && isLoaded(key))
            return;
    }
    if (returnRule())
        returnRule()();
}

void addUnloadListener(std::function<void(WindowKey)> listener)
{
    unloadListeners().append(std::move(listener));
}

void setReturnRule(std::function<void()> rule)
{
    returnRule() = std::move(rule);
}

} // namespace WindowRegistry
