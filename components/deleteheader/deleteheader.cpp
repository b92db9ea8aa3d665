#include "deleteheader.h"

#include "docxstripper.h"
#include "officesession.h"
#include "safereplace.h"

#include <QFile>
#include <QFileInfo>

DeleteHeader::DeleteHeader()
{
    OfficeSession::acquire();
}

DeleteHeader::~DeleteHeader()
{
    OfficeSession::release();
}

bool DeleteHeader::fail(const QString& reason)
{
    m_lastError = reason;
    return false;
}

bool DeleteHeader::WORDRemoveHeadersFooters(const QString& path, const QString& accessString)
{
    m_lastError.clear();
    if (accessString != QLatin1String(DELETEHEADER_ACCESS_STRING))
        return fail(QStringLiteral("wrong access string"));

    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    const bool docx = suffix == QLatin1String("docx");
    if (!docx && suffix != QLatin1String("doc"))
        return fail(QStringLiteral("not a .doc or .docx file"));
    if (!SafeReplace::isReplaceable(path))
        return fail(QStringLiteral("missing, not a regular file or read-only"));

    const QString target = info.absoluteFilePath();
    const QString temp = SafeReplace::reserveTemporary(target);
    if (temp.isEmpty())
        return fail(QStringLiteral("cannot create a temporary file beside the document"));

    QString reason;
    bool ok = false;
    if (docx) {
        ok = DocxStripper::strip(target, temp) && DocxStripper::isValidDocument(temp);
        if (!ok)
            reason = QStringLiteral("not a readable Word document");
    } else {
        ok = OfficeSession::stripHeaders(target, temp, &reason);
        // The result must at least be a complete compound document before it may replace
        // the original.
        if (ok) {
            QFile result(temp);
            ok = result.open(QIODevice::ReadOnly) &&
                 result.read(8) == QByteArray::fromHex("d0cf11e0a1b11ae1") && result.size() > 512;
            if (!ok)
                reason = QStringLiteral("the office wrote no valid document");
        }
    }
    if (!ok) {
        QFile::remove(temp);
        return fail(reason);
    }
    if (!SafeReplace::commit(temp, target))
        return fail(QStringLiteral("cannot replace the document"));
    return true;
}
