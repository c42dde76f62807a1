// The local back end through the app's own client, one request at a time:
// 1,000 saves of a 1,000-entry ledger document and 10,000 leaderboard reads.
// Client and server share one thread here, so the figures are for the whole
// round trip on loopback.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "dev_server.h"
#include "ledger/ledger_store.h"
#include "services/api.h"

namespace {

OrderedJson ledgerDocument(int entries, qint64 stamp) {
    LedgerData data{{}, LedgerStore::defaultCategories(), {}};
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
    for (int i = 0; i < entries; ++i) {
        const QDateTime when = start.addSecs(qint64(i) * 3600);
        data.entries.append(LedgerEntry(QStringLiteral("exp-%1").arg(i), LedgerKind::expense, 100 + i % 5000,
                                        QStringLiteral("food"), QStringLiteral("午饭和咖啡"), when, when, LedgerSource::manual));
    }
    return LedgerStore::documentOf(data, stamp);
}

struct Session {
    QTemporaryDir dir;
    std::unique_ptr<DevServer> server;
    QString token;

    Session() {
        server = std::make_unique<DevServer>(DevServerOptions{.dataDir = dir.path()});
        if (!server->start(0)) qFatal("devserver: %s", qPrintable(server->errorString()));
        Api::setBaseUrl(server->baseUrl());
        const QJsonObject reply = QCoro::waitFor(Api::registerAccount(
            {.name = QStringLiteral("压测"), .password = QStringLiteral("bench-pass-1"), .phone = QStringLiteral("13600000000")}));
        token = reply.value(QStringLiteral("token")).toString();
        Api::setToken(token);
    }
};

Session& session() {
    static Session s;
    return s;
}

void BM_LedgerSaves1000Entries(benchmark::State& state) {
    Session& s = session();
    const int saves = int(state.range(0));
    qint64 stamp = 1'780'000'000'000;
    std::vector<OrderedJson> documents;
    documents.reserve(saves);
    for (int i = 0; i < saves; ++i) documents.push_back(ledgerDocument(1000, ++stamp));
    state.counters["doc_bytes"] = double(documents.front().toJson().size());
    for (auto _ : state) {
        for (int i = 0; i < saves; ++i) QCoro::waitFor(Api::ledgerSave(documents[size_t(i)]));
    }
    state.counters["req/s"] = benchmark::Counter(double(saves) * double(state.iterations()), benchmark::Counter::kIsRate);
    (void)s;
}
BENCHMARK(BM_LedgerSaves1000Entries)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BoardReads(benchmark::State& state) {
    Session& s = session();
    const int reads = int(state.range(0));
    // A board of 50 guests plus the signed-in player.
    Api::setToken({});
    for (int i = 0; i < 50; ++i)
        QCoro::waitFor(Api::gameScore(QStringLiteral("snake"), 100 + i, QStringLiteral("g-%1").arg(i), QStringLiteral("游客%1").arg(i)));
    Api::setToken(s.token);
    QCoro::waitFor(Api::gameScore(QStringLiteral("snake"), 120));
    for (auto _ : state) {
        for (int i = 0; i < reads; ++i) QCoro::waitFor(Api::gameBoard(QStringLiteral("snake")));
    }
    state.counters["req/s"] = benchmark::Counter(double(reads) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BoardReads)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
