/*
 * Loads and saves a combo box's items as lines of text and sizes its drop-down list. Loading
 * trims, drops duplicates and stops at a limit, while saving writes the items as they are, so a
 * saved list can come back shorter.
 */
#include "gui/platform/combohistory.h"

#include "core/files/fileutils.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QStyle>
#include <QTextStream>

namespace UiHelpers {

namespace {
bool containsIgnoringCase(const QStringList& items, const QString& text)
{
    return items.contains(text, Qt::CaseInsensitive);
}
} // namespace

void loadComboFromFile(QComboBox* combo, const QString& path)
{
    if (!combo || !FileUtils::fileExists(path))
        return;
    QFile file(FileUtils::withSlashes(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return; // the current items stay rather than being lost
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QStringList items;
    int lines = 0;
    QString line;
    while (lines < kComboHistoryLines && in.readLineInto(&line)) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // Counted before the duplicate test, so the limit applies to lines read: 100 lines with 30
        // repeats give 70 items. The first spelling of a repeated item is the one kept.
        ++lines;
        if (!containsIgnoringCase(items, line))
            items.append(line);
    }
    combo->clear();
    combo->addItems(items);
}

bool saveComboToFile(const QComboBox* combo, const QString& path)
{
    if (!combo)
        return false;
    // QSaveFile writes to a temporary file and replaces the old one only in commit, which also
    // fails after a write error; the old history survives a failed save.
    QSaveFile file(FileUtils::withSlashes(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QByteArray text;
    for (int i = 0; i < combo->count(); ++i)
        text += combo->itemText(i).toUtf8() + '\n';
    // Loading skips this blank line, so an empty list comes back empty.
    if (combo->count() == 0)
        text = "\n";
    file.write(text);
    return file.commit();
}

void fitComboDropDownWidth(QComboBox* combo)
{
    if (!combo)
        return;
    QString longest;
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        if (text.size() > longest.size())
            longest = text;
    }
    constexpr int kMargin = 7;
    constexpr int kItemsWithoutScrollBar = 9;
    int width = combo->window()->fontMetrics().horizontalAdvance(longest) + kMargin;
    if (combo->count() >= kItemsWithoutScrollBar)
        width += combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, combo);
    // QRect::right() is one less than the true edge, hence the + 1. On a screen spanning 0 to
    // 1919, a combo at x = 1800 gets at most 120 pixels.
    if (const QScreen* screen =
            combo->screen() ? combo->screen() : QGuiApplication::primaryScreen())
        width = std::min(width, screen->geometry().right() + 1 - combo->mapToGlobal(QPoint()).x());
    // A combo starting beyond the screen edge makes the width negative, so it is raised to 0.
    combo->view()->setMinimumWidth(std::max(0, width));
}

} // namespace UiHelpers
