#pragma once

#include <QString>
#include <QtGlobal>

// A row's progress through the download list; the values are the rows' icon numbers.
enum class DownloadState { Waiting = 1, Downloading = 2, Completed = 3, Failed = 4 };

// One file to fetch: a row of the download window's list. Every field but the id and the
// state is text.
struct DownloadItem
{
    int id = 0;           // stable within its list, never reused; 0 for no row
    QString name;         // file name without extension, always a legal file name when added
    QString type;         // extension without the dot, or empty
    QString sizeText;     // total bytes, "未知", a result word, or empty when not tried
    QString receivedText; // bytes received so far
    QString percentText;  // "n%" or a note such as "已存在，跳过"
    QString folder;       // save folder; ends with "\" or "/" once the row has been started
    QString addresses;    // the row's unique key: one address or candidates joined by "|"
    QString referer;      // page the file was found on; may be empty
    DownloadState state = DownloadState::Waiting;

    // folder + name + "." + type, or folder + name when the type is empty.
    QString fullPath() const;
    // True while sizeText, receivedText and percentText are all empty.
    bool untried() const;
};

// Rows move in memory as plain bytes: a list of 100,000 rows grows without copying each one.
Q_DECLARE_TYPEINFO(DownloadItem, Q_RELOCATABLE_TYPE);
