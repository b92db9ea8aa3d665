#pragma once

#include <QByteArray>
#include <QString>

struct HttpAnswer;

// The hidden part file of one address's download into one folder, kept across stops, faults
// and killed runs together with a note of what a later attempt needs to continue it: the
// address, the file's length and its validator (ETag or Last-Modified). Its name follows
// from the target's folder and the address, so the next attempt of the same row finds it
// even when the answer renamed the file.
class ResumablePart final
{
public:
    static constexpr QLatin1StringView kNoteSuffix{".part-info"};

    ResumablePart(const QString& targetPath, const QString& address);

    QString path() const { return m_path; }
    QString notePath() const { return m_path + kNoteSuffix; }

    // What the next request asks for: the rest from offset with the validator, or offset 0
    // (a part that cannot be continued is removed first).
    struct Resume
    {
        qint64 offset = 0;
        QByteArray validator;
    };
    Resume prepare() const;
    // Notes the answer so that the part can be continued; an answer without a validator or
    // a length cannot be continued, and the part of a small file is not worth keeping
    // (false).
    bool remember(const HttpAnswer& answer) const;
    // The note is no longer needed (the part became the file).
    void forgetNote() const;
    // Removes the part and its note.
    void drop() const;
    // True when a note says the part can be continued.
    bool continuable() const;

    // For a part named earlier: true when its note lets it be continued (by the address it
    // was named for); removes exactly that part and its note.
    static bool continuableAt(const QString& partPath);
    static void dropAt(const QString& partPath);

private:
    QString m_path;
    QString m_address;
};
