#pragma once

#include <QString>

// Text operations on file names and paths. Both "\" and "/" count as separators when a
// path is taken apart; paths that come back use "/".
namespace FileUtils {

// A file name may hold at most this many bytes (UTF-8) on this system.
inline constexpr int kMaxNameBytes = 255;
// Room that legalFileName leaves for a counter "[nnnnn]" and an extension ".xxxxxxx".
inline constexpr int kNameSuffixReserve = 16;

// The name without forbidden characters, line breaks and NULs, dots trimmed at both ends,
// cut to 200 double-byte units and to a length that leaves room for counter and extension.
// Never contains "/" or NUL and is never "." or "..".
QString legalFileName(const QString& name);

// The text cut to at most 2 × units bytes of the double-byte code page (GBK): an ASCII
// character counts one byte, a Chinese character two. A character is never split.
QString leftByAnsiBytes(const QString& text, int units);
// The text cut to at most maxBytes bytes of UTF-8, never splitting a character.
QString leftByUtf8Bytes(const QString& text, int maxBytes);

// The last segment of a path or address; with withoutExtension, without its last ".xxx".
QString fileNameFromPath(const QString& path, bool withoutExtension = false);
// The extension (without the dot, at most 6 characters, else empty); *baseName gets the rest.
QString splitFileName(const QString& path, QString* baseName = nullptr);
// The folder with its trailing "/" (empty when none); extension and base name as splitFileName.
QString splitPath(const QString& path, QString* extension = nullptr, QString* baseName = nullptr);
// The number text of a trailing "[n]" (empty when none); *baseName gets the name before it.
QString splitNumberSuffix(const QString& name, QString* baseName = nullptr);

// The text without CR, LF and NUL characters.
QString removeLineBreaks(const QString& text);
// "1小时0分钟5秒", "2分钟3秒" or "59秒"; fractions of seconds are dropped.
QString formatDuration(float seconds);

// True when the trimmed text is a finite decimal number ("12", " 3 ", "1.5").
bool isNumericText(const QString& text);
// Backslashes turned into "/".
QString withSlashes(const QString& path);

} // namespace FileUtils
