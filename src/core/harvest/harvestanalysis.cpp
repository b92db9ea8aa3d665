#include "core/harvest/harvestanalysis.h"

#include "core/base/messageloop.h"
#include "core/download/downloadengine.h"
#include "core/download/downloadoptions.h"
#include "core/files/fileutils.h"
#include "core/harvest/harvestlist.h"

#include <QScopedValueRollback>
#include <QSet>

HarvestAnalysis::HarvestAnalysis(HarvestList& list, DownloadEngine& engine, qint16& analysisStop)
    : m_list(list), m_engine(engine), m_analysisStop(analysisStop)
{
}

bool HarvestAnalysis::picks(AnalysisPick pick, const QString& state)
{
    switch (pick) {
    case AnalysisPick::Unanalysed:
        return state.isEmpty();
    case AnalysisPick::Failed:
        return state.contains(QStringLiteral("失败"), Qt::CaseInsensitive);
    case AnalysisPick::Selected:
    case AnalysisPick::All:
        return true;
    }
    return false;
}

void HarvestAnalysis::run(AnalysisPick pick, const QList<int>& selectedRows)
{
    // A command chosen again while one runs (its events are let through) is ignored.
    if (m_running)
        return;
    const QScopedValueRollback<bool> running(m_running, true);
    m_analysisStop = 0;
    showProgress(true);
    MessageLoop::turn(0);

    // Handing a row over loads the download window; nothing else does.
    bool handedOver = false;
    if (!m_list.isEmpty()) {
        // With the prompt on, rows already carry the folder chosen when they were harvested.
        const bool folderChosen = m_promptSaveFolderOnHarvest || chooseSaveFolder();
        if (folderChosen) {
            const QSet<int> selected(selectedRows.cbegin(), selectedRows.cend());
            const int n = m_list.count();
            m_engine.list().reserve(pick == AnalysisPick::Selected ? int(selected.size()) : n);
            // Events are let through only while rows are handed over, so the stop flag is
            // read after each turn's rows.
            for (int row = 0; row < n && row < m_list.count();) {
                QList<int> picked;
                for (; row < n && row < m_list.count() && picked.size() < kRowsPerTurn; ++row) {
                    if (pick == AnalysisPick::Selected ? selected.contains(row)
                                                       : picks(pick, m_list.entry(row).state))
                        picked << row;
                }
                if (picked.isEmpty())
                    break;
                analyseRows(picked);
                handedOver = true;
                if (m_analysisStop == -1)
                    break;
            }
        }
    }

    showProgress(false);
    m_analysisStop = -1;
    if (handedOver || downloadWindowLoaded())
        m_engine.requestShow(false);
}

void HarvestAnalysis::analyseRows(const QList<int>& rows)
{
    QVector<ResourceEntry> entries;
    entries.reserve(rows.size());
    for (const int row : rows) {
        if (row < 0 || row >= m_list.count())
            continue;
        entries.append(m_list.entry(row));
        m_list.setState(row, AnalysingText);
    }
    MessageLoop::turn(0);
    // The options of this moment (events may have changed the save folder).
    const DownloadOptions& options = m_engine.options();
    QVector<DownloadList::NewRow> handed;
    handed.reserve(entries.size());
    for (const ResourceEntry& entry : std::as_const(entries))
        handed.append(rowFor(options, entry.address, entry.title, entry.type, entry.folder,
                             entry.pageAddress));
    m_engine.addRows(handed);
    // Events may have changed the list meanwhile; each row is found again by its key.
    for (const ResourceEntry& entry : std::as_const(entries)) {
        const int now = m_list.findByKey(entry.address);
        if (now >= 0)
            m_list.setState(now, AnalysedText);
    }
}

void HarvestAnalysis::handOver(DownloadList& list, const DownloadOptions& options,
                               const QString& address, const QString& title, const QString& type,
                               const QString& folder, const QString& pageAddress)
{
    list.add(rowFor(options, address, title, type, folder, pageAddress));
}

DownloadList::NewRow HarvestAnalysis::rowFor(const DownloadOptions& options, const QString& address,
                                             const QString& title, const QString& type,
                                             const QString& folder, const QString& pageAddress)
{
    const QString cleanTitle = FileUtils::removeLineBreaks(title).trimmed();
    const QString addressName =
        FileUtils::legalFileName(FileUtils::fileNameFromPath(address, true));
    QString name = options.useAddressFileName ? addressName : FileUtils::legalFileName(cleanTitle);
    // A title made only of forbidden characters would leave the file without a name.
    if (name.isEmpty())
        name = addressName;
    if (name.isEmpty())
        name = QStringLiteral("未命名");
    return {address, name, type, folder.isEmpty() ? options.saveFolder : folder, pageAddress};
}
