#pragma once

#include <QString>

class QComboBox;

// Drop-down lists whose items live in text files (UTF-8, one item a line).
namespace UiHelpers {

// Most lines a history file contributes.
inline constexpr int kComboHistoryLines = 100;

// When the file exists and can be read: replaces the items by its first 100 non-empty
// trimmed lines, skipping lines equal (ignoring case) to an item already taken.
void loadComboFromFile(QComboBox* combo, const QString& path);
// Rewrites the file with one line per item in list order; an empty list writes one empty
// line. Returns false when the file could not be written.
bool saveComboToFile(const QComboBox* combo, const QString& path);
// Widens the drop-down list to the longest item, within the screen's right edge.
void fitComboDropDownWidth(QComboBox* combo);

} // namespace UiHelpers
