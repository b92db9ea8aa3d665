#pragma once

#include <QString>

// One remembered preference: section, key and the text returned when it is missing.
struct SettingKey
{
    const char* section;
    const char* key;
    const char* defaultValue; // nullptr: the default is computed (see defaultText)
};

// Every key of the settings store, with its section, default, reader and writer.
// Windows read and write their preferences only through this catalogue.
namespace SettingsCatalogue {

// 设置
inline constexpr SettingKey SaveFolder{"设置", "下载文件保存路径", nullptr}; // ~/12345/
inline constexpr SettingKey MaxFileSizeMB{"设置", "文件最大值", "10"};
inline constexpr SettingKey PromptSaveFolderOnHarvest{"设置", "提取网页信息时提示下载保存路径",
                                                      "1"};
inline constexpr SettingKey DownloadMethod{"设置", "下载方式", "2"};
inline constexpr SettingKey ProxyEnabled{"设置", "代理服务器有效", "0"};
inline constexpr SettingKey ProxyAddress{"设置", "代理服务器网址", ""};
inline constexpr SettingKey ProxyPort{"设置", "代理服务器端口", ""};
// 下载
inline constexpr SettingKey ThreadCount{"下载", "线程", "2"};
// 专利下载
inline constexpr SettingKey DuplicateNamePolicy{"专利下载", "重复文件名设置", "重命名"};
// fWebSearch
inline constexpr SettingKey SearchRateLimit{"fWebSearch", "Combo1", "20"};
inline constexpr SettingKey SearchRemoveTitleSpaces{"fWebSearch", "Check1", "1"};
inline constexpr SettingKey SearchOnlyFreeFiles{"fWebSearch", "Check2", "1"};
// Form_Copy_Move
inline constexpr SettingKey CopyDestinationFolder{"Form_Copy_Move", "目的文件夹", nullptr};
inline constexpr SettingKey CopyOpIndex{"Form_Copy_Move", "OpIndex", "4"};

// Window placement keys live in the section named after the window ("fFileDownload").
inline constexpr const char* PlacementResolution = "分辨率";
inline constexpr const char* PlacementTop = "上";
inline constexpr const char* PlacementLeft = "左";
inline constexpr const char* PlacementWidth = "宽";
inline constexpr const char* PlacementHeight = "高";

QString defaultText(const SettingKey& key);

QString readText(const SettingKey& key);
// The whole-number part of a decimal text; the default's value when the text is no number.
int readWholeNumber(const SettingKey& key);
// A decimal number; the default's value when the text is no number.
double readDecimal(const SettingKey& key);
// "0"/"1" options read into 0 and 1 (anything non-zero counts as 1).
qint16 readFlag(const SettingKey& key);

void write(const SettingKey& key, const QString& value);
void writeNumber(const SettingKey& key, double value);

// Generic section/key access for the placement keys of a named window.
QString readText(const QString& section, const QString& key, const QString& defaultValue);
void write(const QString& section, const QString& key, const QString& value);

// Converts a stored decimal text; nullopt-like false in *ok when it is no number.
double parseDecimal(const QString& text, bool* ok);

} // namespace SettingsCatalogue
