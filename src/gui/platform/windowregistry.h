#pragma once

#include <QString>
#include <QWidget>
#include <functional>

// The program's top-level windows, found by their window name (objectName). A window is
// "loaded" from its creation until it unloads; a hidden window still counts as loaded.
namespace Forms {

// The live window with that name, compared without regard to case; nullptr when none.
QWidget* find(const QString& name);
bool isLoaded(const QString& name);

// Called by a window whose unload has been accepted, so it stops counting as loaded
// before its deferred deletion.
void markUnloaded(QWidget* window);

// The composition root (main, tests) tells how each window is created, so windows of
// different folders open one another by name.
using Factory = std::function<QWidget*()>;
void setFactory(const QString& name, Factory factory);
// The loaded window of that name, or a new one from its factory (nullptr when unknown).
QWidget* getOrCreate(const QString& name);

// The loaded window of type W and name, created with `new W` when none is loaded.
template <class W> W* instance(const QString& name)
{
    if (auto* existing = qobject_cast<W*>(find(name)))
        return existing;
    auto* created = new W;
    created->setObjectName(name);
    return created;
}

} // namespace Forms
