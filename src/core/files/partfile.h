#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

// The body of a download while it arrives: a hidden file beside the target that becomes
// the target only once the body is whole. Until then no file under the real name is
// created or changed; whatever happens, the partial body never stays behind.
class PartFile final
{
public:
    // Hidden part files are named "." + the target's name (cut to fit) + a random part +
    // this ending.
    static constexpr QLatin1StringView kSuffix{".part"};

    explicit PartFile(const QString& targetPath);
    ~PartFile(); // removes the part file unless it was placed
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Creates the part file (never over an existing file). False when the folder cannot
    // take it.
    bool open();
    // Takes over a finished body another writer left at path (it is this part from now on).
    bool adopt(const QString& path);
    bool isOpen() const { return m_file.isOpen(); }
    // False on a short write (a full disk, ...); the part is then unusable.
    bool write(QByteArrayView bytes);
    // Everything written reached the file system; false when it did not.
    bool finish();
    qint64 size() const { return m_written; }
    QString path() const { return m_file.fileName(); }
    QString errorString() const { return m_error; }
    bool failed() const { return m_failed; }

    enum class Placement {
        Placed,      // the part is now the target
        TargetTaken, // a file of that name exists and is not to be replaced
        Failed,      // renaming failed (the part stays a part)
    };
    // Gives the finished part the target's name. With replace an existing target is
    // replaced in one step; without it an existing target is never touched.
    Placement placeAt(const QString& target, bool replace);
    // Removes the part file now.
    void discard();

private:
    QString m_target;
    QFile m_file;
    qint64 m_written = 0;
    bool m_failed = false;
    bool m_placed = false;
    QString m_error;
};
