#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class WordFileList;

// Has the header/footer component strip the listed documents, row by row. Each file gets a
// fresh component instance; one more instance is held for the whole batch so that the
// office process behind .doc files serves the batch instead of starting per file.
class HeaderRemoval final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HeaderRemoval)

public:
    enum class Pick { Selected, All };

    explicit HeaderRemoval(WordFileList& list, QObject* parent = nullptr);

    // Runs over the rows present at the start; isSelected is asked for each row under
    // Pick::Selected when that row's turn comes. Pending events are let through around
    // each file, so stop() can be called while it runs; the current file finishes.
    void run(Pick pick, const std::function<bool(int row)>& isSelected = {});
    void stop() { m_stopRequested = true; }
    bool isRunning() const { return m_running; }

    // Strips one row's file and shows "删除成功" or "删除失败" in it. A component that
    // cannot be created or fails with an error counts as "删除失败".
    void removeFromRow(int row);

    // One file outside the list: true or false as the component answers, nullopt when the
    // component cannot be created or its call fails with an error.
    static std::optional<bool> removeFromFile(const QString& path);

    // The access string handed to the component (a build setting).
    static QString accessString();

signals:
    void progressRange(int minimum, int maximum);
    void progressValue(int value);
    // The row is about to be processed (the window may scroll it into view).
    void rowStarted(int row);
    // The first processed row is done (the window fits its columns).
    void firstRowDone();

private:
    WordFileList& m_list;
    bool m_stopRequested = false;
    bool m_running = false;
};
