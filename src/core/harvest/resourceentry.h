#pragma once

#include <QString>

// One row of the search window's harvest list. Every field is text.
struct ResourceEntry
{
    QString title;         // column "标题" (the row text)
    QString type;          // column "类型"
    QString state;         // column "分析状态"
    QString folder;        // column "保存路径": save folder chosen at harvest time, or empty
    QString savedFileName; // column "保存文件名"
    QString sizeKB;        // column "文件大小(KB)"
    QString address;       // row key: download address prefix + article id; unique in the list
    QString pageAddress;   // row tag: the item's own page

    bool operator==(const ResourceEntry&) const = default;
};
