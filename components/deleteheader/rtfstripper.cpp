#include "rtfstripper.h"

#include <QSet>

namespace RtfStripper {

namespace {

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The control word that opens a group at pos ("{\header" gives "header"), skipping the
// "\*" marker of an ignorable destination.
QByteArray groupWord(const QByteArray& in, qsizetype pos)
{
    qsizetype i = pos + 1;
    if (in.mid(i, 3) == "\\*\\")
        i += 2;
    if (i >= in.size() || in[i] != '\\')
        return {};
    const qsizetype start = ++i;
    while (i < in.size() && isLetter(in[i]))
        ++i;
    return in.mid(start, i - start);
}

// The last position of the control sequence that starts with the backslash at pos:
// an escaped symbol, or a word with its number (and, for \binN, its N bytes of data).
qsizetype controlEnd(const QByteArray& in, qsizetype pos)
{
    qsizetype j = pos + 1;
    if (j < in.size() && !isLetter(in[j]))
        return j;
    const qsizetype wordStart = j;
    while (j < in.size() && isLetter(in[j]))
        ++j;
    const bool binary = in.mid(wordStart, j - wordStart) == "bin";
    qsizetype digits = j;
    if (digits < in.size() && in[digits] == '-')
        ++digits;
    while (digits < in.size() && in[digits] >= '0' && in[digits] <= '9')
        ++digits;
    if (!binary)
        return digits - 1;
    const qint64 length = qBound<qint64>(0, in.mid(j, digits - j).toLongLong(), in.size());
    if (digits < in.size() && in[digits] == ' ')
        ++digits;
    return qMin<qint64>(digits + length, in.size()) - 1;
}

// The position just after the group that opens at pos, or -1 when it never closes.
qsizetype groupEnd(const QByteArray& in, qsizetype pos)
{
    int depth = 0;
    for (qsizetype i = pos; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\\') {
            i = controlEnd(in, i);
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0)
                return i + 1;
        }
    }
    return -1;
}

} // namespace

bool strip(const QByteArray& in, QByteArray& out)
{
    static const QSet<QByteArray> kWords = {"header", "headerl", "headerr", "headerf",
                                            "footer", "footerl", "footerr", "footerf"};
    out.clear();
    QByteArray result;
    result.reserve(in.size());
    bool removed = false;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\\') {
            i = controlEnd(in, i);
            continue;
        }
        if (c != '{' || !kWords.contains(groupWord(in, i)))
            continue;
        const qsizetype end = groupEnd(in, i);
        if (end < 0)
            return false;
        result.append(in.constData() + copied, i - copied);
        copied = end;
        i = end - 1;
        removed = true;
    }
    if (!removed)
        return false;
    result.append(in.constData() + copied, in.size() - copied);
    out = result;
    return true;
}

} // namespace RtfStripper
