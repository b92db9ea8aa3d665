#include "core/word/headerremoval.h"

#include "componentfactory.h"
#include "core/word/wordfilelist.h"
#include "core/base/messageloop.h"

#include <exception>
#include <memory>

namespace {
std::unique_ptr<DeleteHeaderComponent> createComponent()
{
    return ComponentFactory::create(QString::fromLatin1(ComponentFactory::kDeleteHeaderId));
}
} // namespace

HeaderRemoval::HeaderRemoval(WordFileList& list, QObject* parent) : QObject(parent), m_list(list)
{
}

QString HeaderRemoval::accessString()
{
    return QStringLiteral(DELETEHEADER_ACCESS_STRING);
}

std::optional<bool> HeaderRemoval::removeFromFile(const QString& path)
{
    try {
        std::unique_ptr<DeleteHeaderComponent> component = createComponent();
        if (!component)
            return std::nullopt;
        return component->WORDRemoveHeadersFooters(path, accessString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void HeaderRemoval::removeFromRow(int row)
{
    if (row < 0 || row >= m_list.rowCount())
        return;
    const bool ok = removeFromFile(m_list.path(row)).value_or(false);
    m_list.setStatus(row, ok ? QStringLiteral("删除成功") : QStringLiteral("删除失败"));
}

void HeaderRemoval::run(Pick pick, const std::function<bool(int row)>& isSelected)
{
    m_running = true;
    m_stopRequested = false;
    MessageLoop::turn(0);
    const bool all = pick == Pick::All;
    const int count = m_list.rowCount();
    if (all)
        emit progressRange(0, count + 1);

    // Held for the batch: keeps the office process of .doc files alive between files.
    std::unique_ptr<DeleteHeaderComponent> keeper;
    try {
        keeper = createComponent();
    } catch (const std::exception&) {
    }

    int processed = 0;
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
        removeFromRow(row);
        if (++processed == 1)
            emit firstRowDone();
        MessageLoop::turn(0);
    }
    if (all)
        emit progressValue(1);
    m_running = false;
}
