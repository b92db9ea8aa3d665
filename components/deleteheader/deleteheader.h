#pragma once

#include "componentfactory.h"

// The "DEVADI.DeleteHeader" component. A document is judged by its bytes: .docx packages and
// Rich Text are edited here, Word 97-2003 and HTML documents through the shared office
// session, and each is saved back in its own format under its own name. While an instance
// lives it holds that session, so an instance kept for a whole batch keeps one office.
class DeleteHeader final : public DeleteHeaderComponent
{
public:
    DeleteHeader();
    ~DeleteHeader() override;
    DeleteHeader(const DeleteHeader&) = delete;
    DeleteHeader& operator=(const DeleteHeader&) = delete;

    bool WORDRemoveHeadersFooters(const QString& path, const QString& accessString) override;
    QString lastError() const override { return m_lastError; }

private:
    bool fail(const QString& reason);
    // Writes the stripped document to result; false with m_lastError set, or with an empty
    // m_lastError when there was nothing to remove.
    bool produce(const QString& target, const QString& workFolder, const QString& result);

    QString m_lastError;
};
