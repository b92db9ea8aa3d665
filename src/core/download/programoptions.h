#pragma once

#include <QString>

class DownloadEngine;
struct DownloadOptions;
struct SystemFacts;

// The program-wide options as the options dialog shows and edits them: the download method,
// the proxy, the size limit, the save-folder prompt and the browser version the embedded
// browsers present. They come from the engine's options and the facts read at start, and
// "确定" hands them back to both, to the settings store and to the registry store.
struct ProgramOptions
{
    static inline const QString SizeNotNumericMessage = QStringLiteral("文件大小必须为数字！");
    static inline const QString BadProxyMessage =
        QStringLiteral("代理服务器网址或者端口格式不对！");

    int downloadMethod = 2;
    bool proxyEnabled = false;
    QString proxyAddress;
    QString proxyPort;
    bool promptSaveFolderOnHarvest = true;
    QString maxFileSize;     // the size limit in MB, as shown and typed
    QString ieEmulationName; // "IE7" ... "IE11"; any other text is the default choice

    static ProgramOptions current(const DownloadOptions& options, const SystemFacts& facts);

    // The size limit of a typed text: a finite decimal number of at least 0 (blanks around
    // it allowed); false for anything else.
    static bool parseMaxFileSize(const QString& text, double* megabytes);
    // A proxy the transfers can use: a host without blanks and a port from 1 to 65535.
    static bool proxyLooksUsable(const QString& address, const QString& port);

    // "确定": with a size limit that is no number, SizeNotNumericMessage is shown, nothing
    // changes and the answer is false. Otherwise the values are stored (the proxy fields
    // trimmed), handed to the engine and the facts, the browser version is written to the
    // registry store (taking effect at the next start) and the answer is true; an enabled
    // proxy that looks unusable is stored as typed and then BadProxyMessage is shown.
    static bool save(const ProgramOptions& edited, DownloadEngine& engine, SystemFacts& facts);
};
