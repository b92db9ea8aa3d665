#pragma once

#include <QList>
#include <QObject>
#include <QString>

// One matching file found by a search.
struct FoundFile
{
    QString path;      // full path as the folder listing gives it
    QString baseName;  // name without the last dot and extension (whole name without one)
    QString typeName;  // the type description of the file, from its extension
    QString extension; // without the dot, lower case
};

// Finds the Word documents of a folder, optionally with its subfolders. The walk lets pending
// events through every 50 files and before each subfolder, so stop() can be called while it
// runs; what was found up to then is kept.
class WordFileSearch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WordFileSearch)

public:
    static constexpr const char* kFilter = "*.doc;*.docx";

    struct Result
    {
        QList<FoundFile> files;
        int folderCount = 0; // folders entered while subfolders are included, else 0
        bool stopped = false;
    };

    explicit WordFileSearch(QObject* parent = nullptr);

    Result run(const QString& folder, bool includeSubfolders);
    void stop() { m_stopRequested = true; }
    bool isRunning() const { return m_running; }

    // True when the file name's extension is one of the filter's "*.ext" patterns ("*.*"
    // matches everything), compared without regard to case.
    static bool matchesFilter(const QString& fileName, const QString& filter);
    static FoundFile describe(const QString& path);

signals:
    void statusText(const QString& text);
    void progressRange(int maximum);
    void progressValue(int value);
    // A folder's files could not be listed; the text is the system's description.
    void scanFailed(const QString& description);

private:
    void walk(const QString& folder);
    // Lists the folder's matching files into the result; returns its subfolders.
    QStringList scanFiles(const QString& folder);

    bool m_stopRequested = false;
    bool m_running = false;
    bool m_includeSubfolders = false;
    QStringList m_patterns;
    Result m_result;
};
