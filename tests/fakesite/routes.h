#pragma once

#include <QString>

class FakeSiteServer;
struct HttpRequest;

// Each file of routes adds its pages to the server.
void addSearchRoutes(FakeSiteServer& server);
void addParallelRoutes(FakeSiteServer& server);
void addLoginRoutes(FakeSiteServer& server);
void addDownloadRoutes(FakeSiteServer& server);
void addTransferRoutes(FakeSiteServer& server);
// Files of `folder` served as downloads by their base names (nothing when empty).
void addDocumentRoutes(FakeSiteServer& server, const QString& folder);

// Shared by route files: whether the request carries the site's login cookies, the login
// page the site answers instead of a file, and the SoftID of a download request.
bool isLoggedIn(const HttpRequest& request);
QString loginPageHtml();
QString softIdOf(const HttpRequest& request);
void addCookieRoutes(FakeSiteServer& server);
