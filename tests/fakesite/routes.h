#pragma once

class FakeSiteServer;

// Each file of routes adds its pages to the server.
void addSearchRoutes(FakeSiteServer& server);
void addParallelRoutes(FakeSiteServer& server);
