/*
 * Strips headers and footers from files through a component, creating an instance for each file. A
 * batch loops on the calling thread: it hands each row's path to a single worker thread, turns
 * events until the answer is back, then looks the path up again to mark its row. Since events run
 * during these waits, rows can disappear and a stop can be requested in the middle of a batch.
 */
#include "core/word/headerremoval.h"

#include "componentfactory.h"
#include "core/base/messageloop.h"
#include "core/word/wordfilelist.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <exception>
#include <limits>
#include <memory>

namespace {

std::unique_ptr<DeleteHeaderComponent> createComponent()
{
    try {
        return ComponentFactory::create(QString::fromLatin1(ComponentFactory::kDeleteHeaderId));
    } catch (const std::exception&) {
        // Callers see a failed creation as null: removeFromFile reports it as a reason, and the
        // batch simply goes on without a keeper.
        return nullptr;
    }
}

// One thread that never expires: the component and the office process it drives always
// live on the same thread.
QThreadPool& worker()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// Runs job on the worker and lets events through until it has finished.
void runInBackground(const std::function<void()>& job)
{
    // Without an application object there is no event loop to turn, so the job runs on the calling
    // thread.
    if (!QCoreApplication::instance()) {
        job();
        return;
    }
    // Shared, because the wait can end as soon as the flag is set, while the worker still has to
    // post the wake-up. The flag is set first so that the woken loop finds it set.
    auto done = std::make_shared<std::atomic<bool>>(false);
    worker().start([job, done] {
        job();
        done->store(true);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { MessageLoop::wake(); }, Qt::QueuedConnection);
    });
    MessageLoop::waitFor([done] { return done->load(); }, std::numeric_limits<int>::max());
}

} // namespace

HeaderRemoval::HeaderRemoval(WordFileList& list, QObject* parent) : QObject(parent), m_list(list)
{
}

QString HeaderRemoval::accessString()
{
    return QStringLiteral(DELETEHEADER_ACCESS_STRING);
}

HeaderRemoval::FileResult HeaderRemoval::removeFromFile(const QString& path)
{
    FileResult result;
    try {
        std::unique_ptr<DeleteHeaderComponent> component = createComponent();
        if (!component) {
            result.reason = QStringLiteral("无法创建删除组件");
            return result;
        }
        result.answer = component->WORDRemoveHeadersFooters(path, accessString());
        if (!*result.answer)
            result.reason = component->lastError();
    } catch (const std::exception&) {
        result.reason = QStringLiteral("删除组件出错");
    }
    return result;
}

HeaderRemoval::FileResult HeaderRemoval::removeFromFileInBackground(const QString& path)
{
    FileResult result;
    runInBackground([&result, path] { result = removeFromFile(path); });
    return result;
}

void HeaderRemoval::markRow(int row, const FileResult& result)
{
    m_list.setStatus(row,
                     result.succeeded() ? QStringLiteral("删除成功") : QStringLiteral("删除失败"),
                     result.succeeded() ? QString() : result.reason);
    if (!result.succeeded())
        emit rowFailed(row, result.reason);
}

void HeaderRemoval::run(Pick pick, const std::function<bool(int row)>& isSelected)
{
    m_running = true;
    // Cleared before events are first let through, so a stop() arriving in that turn still ends
    // the batch before its first row.
    m_stopRequested = false;
    MessageLoop::turn(0);
    const bool all = pick == Pick::All;
    const int count = m_list.rowCount();
    // With 3 rows run to the end, the range is 0 to 4 and the values are 1, 2, 3, then 1 again
    // after the loop.
    if (all)
        emit progressRange(0, count + 1);

    // Held for the batch on the worker: keeps the office process of .doc files alive
    // between files.
    std::unique_ptr<DeleteHeaderComponent> keeper;
    runInBackground([&keeper] { keeper = createComponent(); });

    int processed = 0;
    int succeeded = 0;
    for (int row = 0; row < count && !m_stopRequested; ++row) {
        // Rows removed while events were let through are simply gone.
        if (row >= m_list.rowCount())
            break;
        if (all)
            emit progressValue(processed + 1);
        emit rowStarted(row);
        if (!all && (!isSelected || !isSelected(row)))
            continue;
        m_list.setStatus(row, QStringLiteral("正在删除"));
        MessageLoop::turn(0);
        const QString path = m_list.path(row);
        const FileResult result = removeFromFileInBackground(path);
        // The rows may have changed meanwhile: the result belongs to the row of that path.
        const int now = m_list.rowOf(path);
        // A file whose row was removed meanwhile has nothing to mark, but it still enters the
        // counts below.
        if (now >= 0)
            markRow(now, result);
        succeeded += result.succeeded() ? 1 : 0;
        if (++processed == 1)
            emit firstRowDone();
        MessageLoop::turn(0);
    }
    // Destroyed on the worker, the same thread that created it.
    runInBackground([&keeper] { keeper.reset(); });
    if (all)
        emit progressValue(1);
    m_running = false;
    // Unselected rows and rows not reached after a stop are in neither count.
    emit finished(succeeded, processed - succeeded);
}
