#pragma once

#include <QString>
#include <functional>
#include <memory>

// What a header/footer removal component offers its callers.
class DeleteHeaderComponent
{
public:
    virtual ~DeleteHeaderComponent() = default;

    // Removes every header and footer of the .doc or .docx file in place; a file without
    // any is left exactly as it was and counts as a success. False for a wrong access
    // string, an unsupported, missing, protected or damaged file, or any failure; the
    // original file is then left exactly as it was.
    virtual bool WORDRemoveHeadersFooters(const QString& path, const QString& accessString) = 0;

    // Why the last call answered false, in a few Chinese words ("文件已加密", "只读文件"...);
    // empty after a success or when the component cannot say.
    virtual QString lastError() const { return {}; }
};

// Creates components by their identifier, the way callers name them ("DEVADI.DeleteHeader").
namespace ComponentFactory {

inline constexpr const char* kDeleteHeaderId = "DEVADI.DeleteHeader";

// A new instance, or nullptr when no component is known by that identifier.
std::unique_ptr<DeleteHeaderComponent> create(const QString& identifier);

// Replaces how an identifier is created (tests: a failing or missing component);
// an empty creator restores the built-in one.
using Creator = std::function<std::unique_ptr<DeleteHeaderComponent>()>;
void setCreator(const QString& identifier, Creator creator);

} // namespace ComponentFactory
