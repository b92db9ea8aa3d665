/*
 * Maps a server's content type to a file extension. The text is split at the slash and lowered,
 * looked up in a fixed table, and the candidate is then cut to its leading ASCII letters and
 * digits. A subtype the table does not list is itself the candidate, so the final filter decides
 * whether it is usable. The two public text helpers keep no state and work on any string.
 */
#include "core/files/contenttype.h"

#include <QStringList>

namespace {

struct SubtypeRow
{
    // Type and subtypes must be written in lower case, because the lookup compares exactly with
    // lowered input.
    const char* type;
    QStringList subtypes;
    const char* extension; // nullptr: the subtype itself
};

// Tried from the top: within a type the first row that lists the subtype wins.
const QList<SubtypeRow>& table()
{
    // Built once, on the first call, and shared by later lookups.
    static const QList<SubtypeRow> rows{
        {"application", {"octet-stream"}, ""},
        {"application", {"x-shockwave-flash"}, "swf"},
        {"application", {"x-javascript"}, "js"},
        {"application", {"vnd.rn-realmedia"}, "rm"},
        {"application", {"vnd.ms-wpl"}, "wpl"},
        {"application", {"kdh"}, "kdh"},
        {"application", {"caj"}, "caj"},
        {"application", {"pdf"}, "pdf"},
        {"application", {"caa"}, "caa"},
        {"application", {"nh"}, "nh"},
        {"application", {"vnd.ms-works"}, "wps"},
        {"application", {"ppt", "vnd.ms-powerpoint"}, "ppt"},
        {"application", {"doc", "msword"}, "doc"},
        {"application",
         {"docx", "vnd.openxmlformats-officedocument.wordprocessingml.document"},
         "docx"},
        {"application", {"rtf"}, "rtf"},
        {"application", {"xls", "vnd.ms-excel", "x-excel"}, "xls"},
        {"application", {"xlsx", "vnd.openxmlformats-officedocument.spreadsheetml.sheet"}, "xlsx"},
        {"application",
         {"pptx", "vnd.openxmlformats-officedocument.presentationml.presentation"},
         "pptx"},
        {"application", {"pps"}, "pps"},
        {"application",
         {"ppsx", "vnd.openxmlformats-officedocument.presentationml.slideshow"},
         "ppsx"},
        {"application", {"dll", "x-msdownload"}, "dll"},
        {"application", {"tar", "x-tar"}, "tar"},
        {"application", {"tgz", "x-compressed"}, "tgz"},
        {"application", {"zip", "x-zip-compressed"}, "zip"},
        {"application", {"z", "x-compress"}, "z"},
        {"text", {"html", "txt", "htm", "xml", "css"}, nullptr},
        {"text", {"plain"}, "txt"},
        {"image", {"jpg", "jpeg", "gif", "png", "bmp", "tif", "pjpeg", "g3fax", "ief"}, nullptr},
        {"image", {"tiff"}, "tif"},
        {"image", {"x-png"}, "png"},
        {"image", {"x-ms-bmp"}, "bmp"},
        {"image", {"x-icon"}, "ico"},
        {"video", {"mpeg"}, "mpeg"},
        {"video", {"mpeg4"}, "mp4"},
        {"video", {"x-msvideo"}, "avi"},
        {"video", {"x-ms-asf"}, "asf"},
        {"video", {"x-ms-wmv"}, "wmv"},
        {"video", {"quicktime"}, "mov"},
        {"audio", {"amr"}, "amr"},
        {"audio", {"x-ms-wma"}, "wma"},
        {"audio", {"x-wav"}, "wav"},
        {"audio", {"x-pn-realaudio"}, "ram"},
        {"audio", {"midi"}, "mid"},
        {"audio", {"x-mpegurl"}, "mpeg"},
        {"message", {"rfc822"}, "mht"},
    };
    return rows;
}

// Finds the raw extension for a lowered type and subtype. An unlisted subtype comes back
// unchanged, so "application/epub" gives "epub".
QString candidateFor(const QString& type, const QString& subtype)
{
    bool typeKnown = false;
    for (const SubtypeRow& row : table()) {
        if (type != QLatin1String(row.type))
            continue;
        typeKnown = true;
        // A null extension and an empty one differ: "text/html" returns its subtype "html", while
        // "application/octet-stream" returns an empty text, meaning no extension.
        if (row.subtypes.contains(subtype))
            return row.extension ? QString::fromLatin1(row.extension) : subtype;
    }
    if (typeKnown && (subtype.isEmpty() || subtype == QLatin1String("*")))
        return {};
    return subtype;
}

// Extensions keep their digits ("mp4", "g3fax"), at most 5 characters.
QString filtered(const QString& candidate)
{
    const QString run = leadingLettersAndDigits(candidate);
    // A run that is too long is dropped, not shortened, since a cut extension would be misleading:
    // "svg+xml" gives "svg", but "javascript" gives nothing.
    return run.size() > 5 ? QString() : run;
}

} // namespace

QString leadingLettersAndDigits(const QString& text)
{
    qsizetype run = 0;
    while (run < text.size()) {
        const char16_t c = text.at(run).unicode();
        // The ranges are spelled out because QChar::isLetterOrNumber would also accept Chinese
        // characters and other non-ASCII letters.
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            break;
        ++run;
    }
    return text.left(run);
}

QString extensionFromContentType(const QString& contentType)
{
    const QStringList pieces = contentType.split(QLatin1Char('/'));
    const QString type = pieces.first().trimmed().toLower();
    // Without exactly one slash there is no type and subtype pair, so the first piece is used
    // directly: "PDF" gives "pdf".
    if (pieces.size() != 2)
        return filtered(type);
    QString subtype = pieces.at(1).trimmed().toLower();
    subtype.remove(QLatin1Char(' '));
    return filtered(candidateFor(type, subtype));
}

bool isDigitsOnly(const QString& text)
{
    // The loop would accept an empty text, so it is refused here. Signs, spaces and full-width
    // digits fail too; the number's size is not checked.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}
