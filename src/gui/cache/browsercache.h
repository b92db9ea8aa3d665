#pragma once

// Clearing the browser cache, as the exit of the program and the menu entries
// "清空IE浏览器缓存" do it.
namespace BrowserCache {

// Lists and deletes the current user's cache, then the cache folders of all users, on a
// viewer window that is never shown; with report, says "IE缓存清空完毕！" at the end.
void clearBrowserCache(bool report);

} // namespace BrowserCache
