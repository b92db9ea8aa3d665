#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class WordFileList;

// Has the header/footer component strip the listed documents, row by row. The component
// works on a worker thread of its own while the window's loop keeps turning, so the window
// stays responsive; one instance is held there for the whole batch so that the office
// process behind .doc files serves the batch instead of starting per file.
class HeaderRemoval final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HeaderRemoval)

public:
    enum class Pick { Selected, All };

    // What the component said about one file: its answer (nothing when it could not be
    // created or its call failed with an error) and, after a false answer, why.
    struct FileResult
    {
        std::optional<bool> answer;
        QString reason;
        bool succeeded() const { return answer.value_or(false); }
    };

    explicit HeaderRemoval(WordFileList& list, QObject* parent = nullptr);

    // Runs over the rows present at the start; isSelected is asked for each row under
    // Pick::Selected when that row's turn comes. Pending events are let through while each
    // file is processed, so stop() can be called while it runs; the current file finishes.
    void run(Pick pick, const std::function<bool(int row)>& isSelected = {});
    void stop() { m_stopRequested = true; }
    bool isRunning() const { return m_running; }

    // One file outside the list, on the calling thread.
    static FileResult removeFromFile(const QString& path);
    // The same on the worker thread, letting events through until it is done.
    static FileResult removeFromFileInBackground(const QString& path);

    // The access string handed to the component (a build setting).
    static QString accessString();

signals:
    void progressRange(int minimum, int maximum);
    void progressValue(int value);
    // The row is about to be processed (the window may scroll it into view).
    void rowStarted(int row);
    // The first processed row is done (the window fits its columns).
    void firstRowDone();
    // A row failed; reason says why in a few words.
    void rowFailed(int row, const QString& reason);
    // The batch has ended (finished or stopped) with these counts.
    void finished(int succeeded, int failed);

private:
    void markRow(int row, const FileResult& result);

    WordFileList& m_list;
    bool m_stopRequested = false;
    bool m_running = false;
};
