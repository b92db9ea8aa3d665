#include "gui/platform/windowregistry.h"

#include <QApplication>
#include <QHash>

namespace {
QHash<QString, Forms::Factory>& factories()
{
    static QHash<QString, Forms::Factory> table;
    return table;
}
} // namespace

namespace Forms {

QWidget* find(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return window;
    }
    return nullptr;
}

bool isLoaded(const QString& name)
{
    return find(name) != nullptr;
}

void markUnloaded(QWidget* window)
{
    if (window)
        window->setObjectName(QString());
}

void setFactory(const QString& name, Factory factory)
{
    factories().insert(name.toLower(), std::move(factory));
}

QWidget* getOrCreate(const QString& name)
{
    if (QWidget* existing = find(name))
        return existing;
    const auto it = factories().constFind(name.toLower());
    if (it == factories().constEnd() || !*it)
        return nullptr;
    QWidget* created = (*it)();
    if (created)
        created->setObjectName(name);
    return created;
}

} // namespace Forms
