/*
 * Removes headers and footers by building a stripped copy in a temporary folder and putting it in
 * place only at the end. WORDRemoveHeadersFooters() checks the access string, the name and the
 * file, produce() picks the stripper by content, and SafeReplace::commit() replaces the original.
 * Trouble is passed along in m_lastError; when produce() returns false, an empty one tells an
 * unchanged document from a failure.
 */
#include "deleteheader.h"

#include "documentkind.h"
#include "docxstripper.h"
#include "officesession.h"
#include "rtfstripper.h"
#include "safereplace.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// Paired with the release in the destructor; copying is deleted, so the two calls stay balanced.
DeleteHeader::DeleteHeader()
{
    OfficeSession::acquire();
}

DeleteHeader::~DeleteHeader()
{
    OfficeSession::release();
}

// The constant false lets callers record a reason and leave in one expression, also after a ||.
bool DeleteHeader::fail(const QString& reason)
{
    m_lastError = reason;
    return false;
}

bool DeleteHeader::WORDRemoveHeadersFooters(const QString& path, const QString& accessString)
{
    // A reason left over from an earlier call would turn "nothing to remove" into a failure below.
    m_lastError.clear();
    if (accessString != QLatin1String(DELETEHEADER_ACCESS_STRING))
        return fail(QStringLiteral("访问字符串错误"));
    // The suffix only admits the file and names the result. Rich Text under a .docx name passes
    // here and is still handled as Rich Text by produce().
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("docx") && suffix != QLatin1String("doc"))
        return fail(QStringLiteral("不是DOC/DOCX文件"));

    // A link is followed: the file it names is edited and the link stays a link.
    const QString target = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() is empty for a missing file or a dangling link, so check() is not called
    // with an empty path.
    switch (target.isEmpty() ? SafeReplace::Access::Missing : SafeReplace::check(target)) {
    case SafeReplace::Access::Writable:
        break;
    case SafeReplace::Access::Missing:
        return fail(QStringLiteral("文件不存在"));
    case SafeReplace::Access::NotRegular:
        return fail(QStringLiteral("不是Word文档"));
    case SafeReplace::Access::ReadOnly:
        return fail(QStringLiteral("只读文件"));
    }

    // Everything is made and checked in a private folder; the user's folder only ever sees
    // the finished result.
    QTemporaryDir work(SafeReplace::privateBase() + QStringLiteral("/deleteheader-XXXXXX"));
    if (!work.isValid())
        return fail(QStringLiteral("无法建立临时文件夹"));
    // The folder is deleted when work goes out of scope, so the result has to be committed before
    // this method returns.
    const QString result = work.filePath(QStringLiteral("result.") + suffix);
    if (!produce(target, work.path(), result))
        return m_lastError.isEmpty(); // nothing to remove: untouched, a success
    QString reason;
    if (!SafeReplace::commit(result, target, &reason))
        return fail(reason);
    return true;
}

bool DeleteHeader::produce(const QString& target, const QString& workFolder, const QString& result)
{
    const DocumentKind kind = DocumentKinds::detect(target);
    switch (kind) {
    case DocumentKind::Docx: {
        QString reason;
        switch (DocxStripper::strip(target, result, &reason)) {
        case DocxStripper::Outcome::NothingToRemove:
            return false;
        case DocxStripper::Outcome::Failed:
            return fail(reason);
        case DocxStripper::Outcome::Stripped:
            break;
        }
        // The new package is opened and parsed again before it may replace the original.
        return DocxStripper::isValidDocument(result) || fail(QStringLiteral("文件已损坏"));
    }
    case DocumentKind::Rtf: {
        QFile in(target);
        if (!in.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("无法读取文件"));
        QByteArray stripped;
        if (!RtfStripper::strip(in.readAll(), stripped))
            return false;
        QFile out(result);
        if (!out.open(QIODevice::WriteOnly) || out.write(stripped) != stripped.size())
            return fail(QStringLiteral("磁盘空间不足"));
        return true;
    }
    case DocumentKind::Word97:
    case DocumentKind::Html: {
        // The office works on a private copy, so no lock or temporary file of it ever
        // appears beside the original.
        const bool html = kind == DocumentKind::Html;
        const QString copy =
            workFolder + (html ? QStringLiteral("/source.html") : QStringLiteral("/source.doc"));
        if (!QFile::copy(target, copy))
            return fail(QStringLiteral("无法读取文件"));
        QString reason;
        switch (OfficeSession::stripHeaders(copy, result, html ? "html" : "doc", &reason)) {
        case OfficeSession::Result::Unchanged:
            return false;
        case OfficeSession::Result::Failed:
            return fail(reason);
        case OfficeSession::Result::Stripped:
            break;
        }
        // size() is 0 for a missing file as well as an empty one, so both count as a failed save.
        return QFileInfo(result).size() > 0 || fail(QStringLiteral("Office无法保存"));
    }
    case DocumentKind::Encrypted:
        return fail(QStringLiteral("文件已加密"));
    case DocumentKind::Unknown:
        break;
    }
    return fail(QStringLiteral("不是Word文档"));
}
