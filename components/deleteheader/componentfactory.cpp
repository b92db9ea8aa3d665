/*
 * Turns an identifier into a new component, asking a process-wide table of replacement creators
 * before the built-in class. Both functions lower-case the identifier, so a replacement is found
 * however either caller spells it.
 */
#include "componentfactory.h"

#include "deleteheader.h"

#include <QHash>

namespace ComponentFactory {

namespace {
QHash<QString, Creator>& overrides()
{
    // Built on first use, so setCreator() works even during static initialisation.
    static QHash<QString, Creator> creators;
    return creators;
}
} // namespace

std::unique_ptr<DeleteHeaderComponent> create(const QString& identifier)
{
    // Identifiers compare like programmatic ids: without regard to case.
    const QString key = identifier.toLower();
    if (const auto it = overrides().constFind(key); it != overrides().constEnd())
        return (*it)();
    if (key == QString::fromLatin1(kDeleteHeaderId).toLower())
        return std::make_unique<DeleteHeader>();
    return nullptr;
}

void setCreator(const QString& identifier, Creator creator)
{
    if (creator)
        overrides().insert(identifier.toLower(), std::move(creator));
    else
        overrides().remove(identifier.toLower());
}

} // namespace ComponentFactory
