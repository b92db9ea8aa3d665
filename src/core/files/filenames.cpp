/*
 * Takes file names and paths apart, cleans names for saving and limits their length, and formats
 * durations. Paths may use either slash; the splitting functions look for the last of both kinds.
 * Length limits share one prefix cutter, leftByWidth(), which is given a width function for GBK or
 * UTF-8. The functions work on text only and never look at the disk, so a path need not exist.
 */
#include "core/files/filenames.h"

#include <QStringView>
#include <cerrno>
#include <cmath>
#include <iconv.h>

namespace FileUtils {

namespace {
// Width of one character in GBK. Characters GBK cannot hold count as two bytes, like the
// two-byte stand-in a legacy code page would give them.
int gbkWidth(char32_t codePoint)
{
    if (codePoint < 0x80)
        return 1;
    // An iconv descriptor carries conversion state and must not be used by two threads at once, so
    // each thread opens its own and keeps it.
    thread_local const iconv_t converter = iconv_open("GBK", "UTF-32LE");
    if (converter == iconv_t(-1))
        return 2;
    // The bytes are laid out low to high to match UTF-32LE on any host: U+4E2D becomes 2D 4E 00
    // 00.
    char in[4] = {char(codePoint & 0xff), char((codePoint >> 8) & 0xff),
                  char((codePoint >> 16) & 0xff), char((codePoint >> 24) & 0xff)};
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = sizeof in;
    size_t outLeft = sizeof out;
    // Resets the descriptor, so that an earlier failed conversion cannot affect this one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1))
        return 2;
    // The bytes written are the width: the space given minus the space left.
    return int(sizeof out - outLeft);
}

int utf8Width(char32_t codePoint)
{
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// The longest prefix whose characters' widths add up to at most budget.
template <class Width> QString leftByWidth(const QString& text, int budget, Width width)
{
    if (budget <= 0)
        return {};
    int used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        char32_t codePoint = text.at(end).unicode();
        qsizetype length = 1;
        // A surrogate pair is measured and kept as one character, so the cut cannot split it. A
        // lone surrogate counts as a character of its own.
        if (text.at(end).isHighSurrogate() && end + 1 < text.size() &&
            text.at(end + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(end), text.at(end + 1));
            length = 2;
        }
        used += width(codePoint);
        // Checked before end moves, so the character that crosses the budget is left out: with a
        // budget of 3 and two characters of width 2, one is kept.
        if (used > budget)
            break;
        end += length;
    }
    return text.left(end);
}

qsizetype lastSeparator(const QString& path)
{
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

QString afterLastSeparator(const QString& path)
{
    // Without a separator the index is -1, so mid(0) returns the whole text.
    return path.mid(lastSeparator(path) + 1);
}
} // namespace

QString withSlashes(const QString& path)
{
    QString result = path;
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

bool isNumericText(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

QString leftByAnsiBytes(const QString& text, int units)
{
    // One unit is two GBK bytes: 200 units hold 200 Chinese characters or 400 ASCII ones.
    return leftByWidth(text, units > 0 ? 2 * units : 0, gbkWidth);
}

QString leftByUtf8Bytes(const QString& text, int maxBytes)
{
    return leftByWidth(text, maxBytes, utf8Width);
}

QString legalFileName(const QString& name)
{
    QString legal;
    legal.reserve(name.size());
    for (const QChar c : name) {
        switch (c.unicode()) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
        case '\r':
        case '\n':
        case '\0':
            // Continues the for loop, so the character is dropped, not replaced.
            continue;
        default:
            legal.append(c);
        }
    }
    // Dots are stripped after the illegal characters are gone, so ":.a" becomes "a". A name made
    // only of dots ends up empty, which callers must expect.
    qsizetype first = 0;
    qsizetype last = legal.size();
    while (first < last && legal.at(first) == QLatin1Char('.'))
        ++first;
    while (last > first && legal.at(last - 1) == QLatin1Char('.'))
        --last;
    legal = leftByAnsiBytes(legal.mid(first, last - first), 200);
    // The second cut is needed because a Chinese character of two GBK bytes takes three in UTF-8.
    return leftByUtf8Bytes(legal, kMaxNameBytes - kNameSuffixReserve);
}

QString fileNameFromPath(const QString& path, bool withoutExtension)
{
    QString rest = path;
    if (lastSeparator(rest) >= 0)
        rest = afterLastSeparator(rest).trimmed();
    const qsizetype dot = rest.lastIndexOf(QLatin1Char('.'));
    // Here an extension may have any length, unlike in splitFileName(): "b.torrent" gives "b".
    if (withoutExtension && dot >= 0)
        return rest.left(dot).trimmed();
    return rest;
}

QString splitFileName(const QString& path, QString* baseName)
{
    const QString name = afterLastSeparator(path.trimmed());
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString base = name;
    QString extension;
    // Only up to 6 characters after the last dot count as an extension: "a.jpg" splits, while
    // "a.torrent" stays whole as the base name.
    if (dot >= 0 && name.size() - dot - 1 <= 6) {
        base = name.left(dot);
        extension = name.mid(dot + 1);
    }
    if (baseName)
        *baseName = base.trimmed();
    return extension.trimmed();
}

QString splitPath(const QString& path, QString* extension, QString* baseName)
{
    const QString trimmed = path.trimmed();
    QString base;
    QString ext = splitFileName(trimmed, &base);
    // A name such as ".bashrc" would split into an empty base and the extension "bashrc"; it is
    // taken whole as the base instead.
    if (base.isEmpty()) {
        base = afterLastSeparator(trimmed);
        ext.clear();
    }
    if (extension)
        *extension = ext;
    if (baseName)
        *baseName = base;
    // The folder keeps its final slash: "C:\a\b.txt" gives "C:/a/". Without a separator the result
    // is empty.
    return withSlashes(trimmed.left(lastSeparator(trimmed) + 1));
}

QString splitNumberSuffix(const QString& name, QString* baseName)
{
    QString base = name;
    QString number;
    const qsizetype open = name.lastIndexOf(QLatin1Char('['));
    if (name.endsWith(QLatin1Char(']')) && open >= 0 && open < name.size() - 1) {
        // For "a[12]" the size is 5 and open is 1, so two characters from index 2 are taken: "12".
        const QString inside = name.mid(open + 1, name.size() - open - 2).trimmed();
        // A name that is only "[3]" stays whole, because removing the counter would leave an empty
        // base.
        if (isNumericText(inside) && open > 0) {
            base = name.left(open);
            number = inside;
        }
    }
    if (baseName)
        *baseName = base;
    return number;
}

QString removeLineBreaks(const QString& text)
{
    QString result = text;
    result.remove(QLatin1Char('\r'));
    result.remove(QLatin1Char('\n'));
    result.remove(QChar(u'\0'));
    return result;
}

QString formatDuration(float seconds)
{
    // Negative or not-a-number durations read as zero; the hours stay in range.
    const double total = std::isfinite(seconds) && seconds > 0 ? std::floor(double(seconds)) : 0;
    // The cap comes before the cast, since converting a double beyond the qint64 range is
    // undefined.
    const qint64 whole = qint64(std::min(total, 1e15));
    const qint64 h = whole / 3600;
    const qint64 m = whole % 3600 / 60;
    const qint64 s = whole % 60;
    const QString tail =
        QString::number(m) + QStringLiteral("分钟") + QString::number(s) + QStringLiteral("秒");
    // Minutes are shown even when zero once there are hours: 3605 seconds give "1小时0分钟5秒".
    if (h > 0)
        return QString::number(h) + QStringLiteral("小时") + tail;
    if (m > 0)
        return tail;
    return QString::number(s) + QStringLiteral("秒");
}

} // namespace FileUtils
