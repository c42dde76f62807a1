// tovra-devserver: the local back end for development and tests.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "dev_server.h"

// Reads the options, starts the server and hands control to the event loop. Exit code 2 means a
// bad port, 1 a failed start; otherwise the loop's own code is returned. Errors and status go to
// stderr, so stdout carries just the base address.
int main(int argc, char* argv[]) {
#ifdef __GLIBC__
    // Bodies of a few hundred KB are allocated and freed on every document
    // request. By default glibc maps each one apart or hands the freed top of
    // the heap back to the kernel, and then takes page faults to get it
    // again: that costs more than the request itself. Freed memory is kept.
    mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
    // Up to 64 MiB of free memory at the top of the heap stays with the process, while blocks of
    // 16 MiB and more are still mapped apart.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tovra-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Tovra's local back end: the app's whole API contract, for development and tests.\n"
        "Not a production service: plain HTTP without TLS, listening on 127.0.0.1 only.\n"
        "The first line of output is the base address (the value for TOVRA_API_BASE);\n"
        "the object storage is served at the same origin under /storage."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (0 picks a free one)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Folder of the SQLite database."), QStringLiteral("DIR"));
    const QCommandLineOption memory(QStringLiteral("memory"), QStringLiteral("Keep everything in memory (tests)."));
    const QCommandLineOption storage(QStringLiteral("storage"), QStringLiteral("Folder served as the object storage."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption gateway(QStringLiteral("ai-gateway"),
                                     QStringLiteral("Answer /plenkapi/api/ai with scripted stand-in replies (the value for "
                                                    "TOVRA_AI_GATEWAY is the base address followed by /api/ai)."));
    const QCommandLineOption offer(QStringLiteral("offer-update"),
                                   QStringLiteral("Publish a sample release of this version on the object storage "
                                                  "(exe/update.json and a generated installer), to run the app's update flow."),
                                   QStringLiteral("VERSION"));
    parser.addOptions({port, data, memory, storage, gateway, offer});
    // Ends the process itself on --help or an unknown option, so the code below sees only a
    // command line that parsed.
    parser.process(app);

    bool portOk = false;
    // Text, a negative number or an empty value clears portOk. The range test has to come before
    // the cast to quint16 below: 70000 would otherwise wrap to 4464 and listen there.
    const uint portValue = parser.value(port).toUInt(&portOk);
    if (!portOk || portValue > 65535) {
        std::fprintf(stderr, "tovra-devserver: --port needs a number from 0 to 65535\n");
        return 2;
    }

    DevServerOptions options;
    options.memory = parser.isSet(memory);
    options.dataDir = parser.isSet(data)
                          ? parser.value(data)
                          : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tovra-devserver");
    options.scriptedGateway = parser.isSet(gateway);
    options.offerUpdate = parser.value(offer).trimmed();
    // Set only when given, because an empty storageDir selects the default folder, while QDir
    // would turn an empty path into the working directory.
    if (parser.isSet(storage)) options.storageDir = QDir(parser.value(storage)).absolutePath();

    DevServer server(options);
    if (!server.start(quint16(portValue))) {
        std::fprintf(stderr, "tovra-devserver: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    // Printed after start(), since with port 0 the real port is known only then.
    std::printf("%s\n", qPrintable(server.baseUrl()));
    // Stdout into a pipe is buffered in blocks; without the flush a script waiting for the address
    // would wait as long as the loop runs.
    std::fflush(stdout);
    std::fprintf(stderr, "tovra-devserver: storage at %s, data %s\n", qPrintable(server.storageUrl()),
                 options.memory ? "in memory" : qPrintable(server.databasePath()));
    return app.exec();
}
