/*
 * Registers the route groups on one server, starts listening, reports the port to whoever launched
 * the program and then runs the event loop, which drives every connection.
 */
#include "fakesiteserver.h"
#include "routes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

// Usage: fakesite [--port N] [--documents DIR]   (N = 0 or missing: a free port)
// Prints "PORT <n>" on the first line of standard output once it listens.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: free)"),
                      QStringLiteral("port"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("documents"),
                      QStringLiteral("Folder whose files are downloads by their base names"),
                      QStringLiteral("folder")});
    parser.process(app);

    FakeSiteServer server;
    addSearchRoutes(server);
    addParallelRoutes(server);
    addLoginRoutes(server);
    addTransferRoutes(server);
    addDocumentRoutes(server, parser.value(QStringLiteral("documents")));
    addDownloadRoutes(server);
    addCookieRoutes(server);
    // A value that is not a number converts to 0 and so also picks a free port.
    if (!server.listen(quint16(parser.value(QStringLiteral("port")).toUInt()))) {
        std::fprintf(stderr, "fakesite: cannot listen\n");
        return 1;
    }
    std::printf("PORT %u\n", unsigned(server.port()));
    std::fprintf(stderr, "fakesite: serving %s/\n", server.baseUrl().constData());
    // Standard output is usually block-buffered when piped, so a parent process waiting for the
    // PORT line would otherwise not see it while the loop runs.
    std::fflush(stdout);
    return app.exec();
}
