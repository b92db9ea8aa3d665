/*
 * Turns command-line options into a running FaultServer and tells the process that started it
 * which port to use. TLS and the log are set up on the server before it listens, and a failure in
 * any of these steps prints a line on standard error and ends the program with code 1. After that
 * the event loop runs until the server's exhausted signal or the lifetime timer quits it,
 * whichever comes first.
 */
#include "faultserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

// Usage: faultserver [--port N] [--lifetime S] [--max-requests N] [--hold S]
//                    [--tls-cert FILE --tls-key FILE] [--log FILE]
// Prints "PORT <n>" on the first line of standard output once it listens, and ends by
// itself after the lifetime or the last allowed request.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: free)"),
                      QStringLiteral("port"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("lifetime"), QStringLiteral("Seconds before it ends"),
                      QStringLiteral("seconds"), QStringLiteral("300")});
    parser.addOption({QStringLiteral("max-requests"), QStringLiteral("Requests it serves"),
                      QStringLiteral("count"), QStringLiteral("5000")});
    parser.addOption({QStringLiteral("hold"),
                      QStringLiteral("Longest time a stalled connection is held, in seconds"),
                      QStringLiteral("seconds"), QStringLiteral("30")});
    parser.addOption({QStringLiteral("tls-cert"),
                      QStringLiteral("Serve TLS with this certificate (PEM)"),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("tls-key"), QStringLiteral("The certificate's key (PEM, EC)"),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("log"), QStringLiteral("Writes every request line here"),
                      QStringLiteral("file")});
    parser.process(app);

    FaultServer server(parser.value(QStringLiteral("max-requests")).toInt(),
                       parser.value(QStringLiteral("hold")).toInt());
    // --tls-key alone changes nothing here: the key is read only when --tls-cert is given as well.
    if (parser.isSet(QStringLiteral("tls-cert")) &&
        !server.useTls(parser.value(QStringLiteral("tls-cert")),
                       parser.value(QStringLiteral("tls-key")))) {
        std::fprintf(stderr, "faultserver: cannot read the certificate or its key\n");
        return 1;
    }
    QFile log(parser.value(QStringLiteral("log")));
    if (parser.isSet(QStringLiteral("log"))) {
        // Append keeps the lines of earlier runs when the same file is named again.
        if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) {
            std::fprintf(stderr, "faultserver: cannot write the log\n");
            return 1;
        }
        server.setLog(&log);
    }
    if (!server.listen(quint16(parser.value(QStringLiteral("port")).toUInt()))) {
        std::fprintf(stderr, "faultserver: cannot listen\n");
        return 1;
    }
    QObject::connect(&server, &FaultServer::exhausted, &app, &QCoreApplication::quit);
    // The timer counts in milliseconds, so the default of 300 becomes 300000, five minutes. A
    // value that is no number turns into 0 and ends the program as soon as the event loop runs.
    QTimer::singleShot(parser.value(QStringLiteral("lifetime")).toInt() * 1000, &app,
                       &QCoreApplication::quit);
    // The number comes from the server, because with --port 0 the option does not tell which port
    // was chosen.
    std::printf("PORT %u\n", unsigned(server.port()));
    // Output into a pipe is held back in a buffer, so without the flush a waiting parent would not
    // see the port while the loop runs.
    std::fflush(stdout);
    return app.exec();
}
