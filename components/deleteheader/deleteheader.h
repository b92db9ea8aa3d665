#pragma once

#include "componentfactory.h"

// The "DEVADI.DeleteHeader" component: removes headers and footers of .docx files itself and
// of .doc files through the shared office session. While an instance lives it holds that
// session, so an instance kept for a whole batch keeps one office process for the batch.
class DeleteHeader final : public DeleteHeaderComponent
{
public:
    DeleteHeader();
    ~DeleteHeader() override;
    DeleteHeader(const DeleteHeader&) = delete;
    DeleteHeader& operator=(const DeleteHeader&) = delete;

    bool WORDRemoveHeadersFooters(const QString& path, const QString& accessString) override;

    // Why the last call answered false (empty after a success); for diagnostics only.
    QString lastError() const { return m_lastError; }

private:
    bool fail(const QString& reason);

    QString m_lastError;
};
