// The local back end under load. The real binary runs in its own process
// (TOVRA_DEVSERVER_BIN picks another build, to compare), with a file
// database and the default password cost; each client is a thread with one
// keep-alive connection, so the figures are the server's, not an event loop
// shared with the client.
//
//   BM_SignIn/N                  sign-ins per second from N clients at once
//   BM_SmallReadWhileSigningIn/N latency of "who am I" while N others sign in
//   BM_Document170KB/N           save + read of a 170 KB ledger document, N clients
//   BM_ReferenceRoute170KB/N     the same bodies through a minimal Qt HTTP route
// Plus the round trip through the app's own client, server in process:
//   BM_LedgerSaves1000Entries, BM_BoardReads
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "dev_server.h"
#include "ledger/ledger_store.h"
#include "services/api.h"

namespace {

using BenchClock = std::chrono::steady_clock;

// Entries lie one hour apart and their amounts climb from 100, so entry 24 falls one day after the
// first with an amount of 124. The stamp is passed in, which lets a caller make a series of
// documents that differ in nothing else.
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

// The save body of a 1,050-entry ledger: 170 KB.
const std::string& ledgerBody() {
    // Built on the first call and then only read. Client threads may make that first call
    // together; the language has one of them build the string while the others wait.
    static const std::string body = [] {
        const QByteArray doc = ledgerDocument(1050, 1'780'000'000'000).toJson();
        return ("{\"ledger\":" + doc + "}").toStdString();
    }();
    return body;
}

// One keep-alive HTTP/1.1 connection, blocking, no event loop.
class HttpClient {
public:
    explicit HttpClient(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // A request with a body goes out in two sends. Without this option the second could be
        // held back until the first is acknowledged, and that delay would show up in the
        // latencies.
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connection ends the whole run, so no later call has to deal with an unusable
        // socket.
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) qFatal("bench: cannot connect");
    }
    ~HttpClient() { ::close(m_fd); }
    // The destructor closes the socket, so a copy would close it a second time. This also rules
    // out moving, which is why callers hold a client through a pointer.
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The status; the body in `out` when given.
    int request(const char* method, const std::string& path, const std::string& body = {}, const std::string& token = {},
                std::string* out = nullptr) {
        std::string head = std::string(method) + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!token.empty()) head += "X-Plenk-Token: " + token + "\r\n";
        // An empty body sends neither header. With a body, the exact byte count tells the server
        // where this request ends and the next one on the connection begins.
        if (!body.empty()) head += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        head += "\r\n";
        sendAll(head);
        if (!body.empty()) sendAll(body);

        // Reads until the blank line that ends the headers. One read may bring part of the
        // headers, or the headers and some of the body; what has arrived stays in the buffer.
        size_t end;
        while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos) fill();
        const std::string headers = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 4);
        // The status line starts with "HTTP/1.1 ", nine characters, so the number begins at offset
        // 9 and parsing stops at the space after it.
        const int status = std::atoi(headers.c_str() + 9);
        size_t length = 0;
        // Header names may come in either case, so the search runs on a lower-case copy.
        std::string lower = headers;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        const size_t at = lower.find("content-length:");
        // The name with its colon has 15 characters, and the conversion skips the space that
        // follows. A reply without this header counts as having no body, so the servers measured
        // here must send it.
        if (at != std::string::npos) length = size_t(std::atoll(lower.c_str() + at + 15));
        while (m_buffer.size() < length) fill();
        if (out) *out = m_buffer.substr(0, length);
        // Removes exactly this reply. Bytes left behind would be taken for the start of the next
        // one, as the connection is reused.
        m_buffer.erase(0, length);
        return status;
    }

private:
    // The system may accept just part of a large body, so the loop goes on from where the last
    // send stopped. The flag turns a connection closed by the server into an error return instead
    // of a signal that kills the process.
    void sendAll(const std::string& s) {
        size_t sent = 0;
        while (sent < s.size()) {
            const ssize_t n = ::send(m_fd, s.data() + sent, s.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) qFatal("bench: send failed");
            sent += size_t(n);
        }
    }
    // Blocks until something arrives. Zero means the server closed the connection, and that ends
    // the run just as an error does. A 170 KB body needs at least three calls, since one takes
    // 65,536 bytes at most.
    void fill() {
        char chunk[65536];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0) qFatal("bench: connection closed");
        m_buffer.append(chunk, size_t(n));
    }

    int m_fd = -1;
    // Bytes received but not yet handed out; it carries over from one request to the next.
    std::string m_buffer;
};

// A plain text search, not a parser: it takes the first match, expects no space after the colon
// and doesn't handle escaped quotes. In {"token":"abc"} the value starts at offset 10 and ends
// before the next quote. A missing key gives an empty string.
std::string jsonField(const std::string& body, const char* key) {
    const std::string k = std::string("\"") + key + "\":\"";
    const size_t at = body.find(k);
    if (at == std::string::npos) return {};
    const size_t from = at + k.size();
    return body.substr(from, body.find('"', from) - from);
}

// The server binary in its own process with a fresh data folder.
class ServerProcess {
public:
    ServerProcess() {
        const QString bin = qEnvironmentVariableIsSet("TOVRA_DEVSERVER_BIN") ? qEnvironmentVariable("TOVRA_DEVSERVER_BIN")
                                                                           : QStringLiteral(TOVRA_DEVSERVER_BIN);
        // Port 0 leaves the choice of a free port to the system. The first line the server prints
        // must be its base address, from which the real port is read below.
        m_process.start(bin, {QStringLiteral("--data"), m_dir.path(), QStringLiteral("--port"), QStringLiteral("0")});
        if (!m_process.waitForReadyRead(30000)) qFatal("bench: %s did not start", qPrintable(bin));
        const QString base = QString::fromUtf8(m_process.readLine()).trimmed();
        m_port = QUrl(base).port();
    }
    // Asks the server to stop, and kills it if it is still there after five seconds.
    ~ServerProcess() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) m_process.kill();
    }
    int port() const { return m_port; }

    // CPU milliseconds the server has used: all threads, and its main thread
    // (the one that accepts requests).
    struct Cpu {
        double total = 0;
        double main = 0;
    };
    Cpu cpu() const {
        // Turns clock ticks into milliseconds: 250 ticks at 100 per second are 2500 ms. An
        // unreadable or short file counts as 0. The text is split after the last closing
        // parenthesis because the command name before it may itself contain spaces or parentheses.
        const auto ticks = [](const QString& path) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) return 0.0;
            const QByteArray line = f.readAll();
            // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            return fields.size() > 12 ? (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK)) : 0.0;
        };
        const QString pid = QString::number(m_process.processId());
        // On Linux the main thread has the same number as its process, so the second path gives
        // that thread's share and the first the sum over the threads.
        return {ticks(QStringLiteral("/proc/%1/stat").arg(pid)), ticks(QStringLiteral("/proc/%1/task/%1/stat").arg(pid))};
    }

    // Registers account `i` (phone 1360000xxxx) and returns its token.
    std::string account(int i) {
        // Opens a connection of its own, so several threads can register accounts at the same
        // time. Account 5 gets the phone number 13600001005; the number keeps its length up to
        // index 8999. A reply without a token yields an empty string.
        HttpClient c(m_port);
        std::string reply;
        c.request("POST", "/plenkapi/api/auth/register",
                  "{\"name\":\"压测" + std::to_string(i) + "\",\"password\":\"bench-pass-1\",\"phone\":\"1360000" +
                      std::to_string(1000 + i) + "\"}",
                  {}, &reply);
        return jsonField(reply, "token");
    }
    // Registers the accounts in parallel. The result has its full size from the start and each
    // thread writes one slot of its own, so no lock is needed.
    std::vector<std::string> accounts(int n) {
        std::vector<std::string> tokens(static_cast<size_t>(n));
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i) threads.emplace_back([&, i] { tokens[size_t(i)] = account(m_next + i); });
        for (auto& t : threads) t.join();
        // Moved on only after the threads have ended, since they read it. Later batches then start
        // at fresh phone numbers.
        m_next += n;
        return tokens;
    }
    // Has to match the phone number and password that account() registers for the same index.
    static std::string signInBody(int i) {
        return "{\"account\":\"1360000" + std::to_string(1000 + i) + "\",\"password\":\"bench-pass-1\"}";
    }
    // The index of the first account in the latest batch, so call it right after accounts() with
    // the same count. After batches of 1 and 8 the next index is 9, and the batch of 8 started at
    // 1.
    int firstIndex(int n) const { return m_next - n; }

private:
    // Declared before the process, so it is destroyed after it and the folder outlives the server
    // that writes there.
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    int m_next = 0;
};

// Started on first use and shared by the benchmarks that need it, so the accounts and documents of
// earlier runs are still in its database during later ones.
ServerProcess& serverProcess() {
    static ServerProcess s;
    return s;
}

double msSince(BenchClock::time_point t) { return std::chrono::duration<double, std::milli>(BenchClock::now() - t).count(); }

// Takes a copy, because sorting would disturb the caller's order. Ten values at 0.5 give index 5,
// the sixth smallest; at 1.0 the index would be 10 and is held at 9. No values give 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Each run lasts this long whatever the speed of the server, so a faster server shows up as more
// requests, not as a shorter run.
constexpr double kRunSeconds = 3.0;

// N threads, each on its own connection, doing `once` until the time is up;
// the total count and every call's milliseconds.
template <typename Setup, typename Once>
std::pair<long, std::vector<double>> hammer(int clients, double seconds, Setup setup, Once once) {
    std::atomic<long> total{0};
    // One list per client, sized before the threads start, so recording a time needs no lock. The
    // lists are merged after the join.
    std::vector<std::vector<double>> times(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    const auto until = BenchClock::now() + std::chrono::duration<double>(seconds);
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            // Runs in the client's own thread, and its result lives as long as that thread. The
            // deadline is already fixed, so time spent connecting comes out of the run.
            auto state = setup(i);
            // The deadline is checked between calls, so the last one may finish after it. Callers
            // therefore divide by the time they measured and not by the time they asked for.
            while (BenchClock::now() < until) {
                const auto t = BenchClock::now();
                once(state, i);
                times[size_t(i)].push_back(msSince(t));
                ++total;
            }
        });
    for (auto& t : threads) t.join();
    std::vector<double> all;
    for (auto& v : times) all.insert(all.end(), v.begin(), v.end());
    return {total.load(), all};
}

// Server CPU per request: all threads, and the accepting thread.
void cpuCounters(benchmark::State& state, const ServerProcess& server, ServerProcess::Cpu before, long requests) {
    const ServerProcess::Cpu after = server.cpu();
    // The difference of two readings shared out over the requests: 600 ms over 300 requests are 2
    // ms each. At least one request is assumed, to avoid dividing by zero.
    state.counters["cpu_ms/req"] = (after.total - before.total) / double(std::max(1L, requests));
    state.counters["main_cpu_ms/req"] = (after.main - before.main) / double(std::max(1L, requests));
}

void BM_SignIn(benchmark::State& state) {
    ServerProcess& server = serverProcess();
    const int clients = int(state.range(0));
    // Registration comes before the loop and is not part of the measured time. The index of the
    // batch is taken straight after it, so client i signs in with account first + i.
    server.accounts(clients);
    const int first = server.firstIndex(clients);
    for (auto _ : state) {
        const auto start = BenchClock::now();
        const auto cpu = server.cpu();
        auto [count, times] = hammer(
            clients, kRunSeconds, [&](int) { return std::make_unique<HttpClient>(server.port()); },
            [&](auto& c, int i) {
                if (c->request("POST", "/plenkapi/api/auth/login", ServerProcess::signInBody(first + i)) != 200)
                    qFatal("bench: sign-in failed");
            });
        // The benchmark library takes seconds, and msSince gives milliseconds.
        state.SetIterationTime(msSince(start) / 1000);
        state.counters["req/s"] = double(count) / (msSince(start) / 1000);
        state.counters["p50_ms"] = percentile(times, 0.5);
        state.counters["p99_ms"] = percentile(times, 0.99);
        cpuCounters(state, server, cpu, count);
    }
}
BENCHMARK(BM_SignIn)->Arg(1)->Arg(8)->Arg(32)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The time reported here is the median latency of one small read, not the length of the run. With
// 0 signers it gives the figure for an idle server to compare the others with.
void BM_SmallReadWhileSigningIn(benchmark::State& state) {
    ServerProcess& server = serverProcess();
    const int signers = int(state.range(0));
    // The reader's account is registered before the signers' batch, so that firstIndex below still
    // refers to the signers.
    const std::string reader = server.accounts(1).front();
    server.accounts(signers);
    const int first = server.firstIndex(signers);
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<int> started{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < signers; ++i)
            threads.emplace_back([&, i] {
                HttpClient c(server.port());
                // Counted after the connection stands, so the wait below ends once the signers are
                // connected.
                ++started;
                while (!stop) c.request("POST", "/plenkapi/api/auth/login", ServerProcess::signInBody(first + i));
            });
        while (started < signers) std::this_thread::yield();
        // Let the sign-ins fill the server first.
        std::this_thread::sleep_for(std::chrono::milliseconds(signers ? 300 : 0));
        HttpClient c(server.port());
        std::vector<double> times;
        const auto until = BenchClock::now() + std::chrono::duration<double>(kRunSeconds);
        while (BenchClock::now() < until) {
            const auto t = BenchClock::now();
            if (c.request("GET", "/plenkapi/api/auth/me", {}, reader) != 200) qFatal("bench: read failed");
            times.push_back(msSince(t));
            // The pause lies after the time was taken, so it doesn't count as latency. It also
            // keeps the reader from becoming a heavy load itself.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Must come before the join: the signers loop until they see it, each finishing the
        // request it is in.
        stop = true;
        for (auto& t : threads) t.join();
        state.SetIterationTime(percentile(times, 0.5) / 1000);
        state.counters["reads"] = double(times.size());
        state.counters["p50_ms"] = percentile(times, 0.5);
        state.counters["p90_ms"] = percentile(times, 0.9);
        state.counters["p99_ms"] = percentile(times, 0.99);
    }
}
BENCHMARK(BM_SmallReadWhileSigningIn)->Arg(0)->Arg(8)->Arg(32)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Save then read, alternately; each client its own account and document.
template <typename Request>
void documentRounds(benchmark::State& state, Request request, const ServerProcess* server = nullptr) {
    const int clients = int(state.range(0));
    for (auto _ : state) {
        const auto start = BenchClock::now();
        const auto cpu = server ? server->cpu() : ServerProcess::Cpu{};
        // The factory is called once per client, in that client's thread, and the closure it
        // returns is kept there as the client's state. Saves and reads both count as requests, so
        // the rate covers the two together.
        auto [count, times] = hammer(clients, kRunSeconds, [&](int i) { return request(i); }, [](auto& once, int) { once(); });
        state.SetIterationTime(msSince(start) / 1000);
        state.counters["req/s"] = double(count) / (msSince(start) / 1000);
        state.counters["p50_ms"] = percentile(times, 0.5);
        state.counters["body_KB"] = double(ledgerBody().size()) / 1000;
        // The reference route runs in this process and passes no server, so it has no such
        // counters.
        if (server) cpuCounters(state, *server, cpu, count);
    }
}

void BM_Document170KB(benchmark::State& state) {
    ServerProcess& server = serverProcess();
    const std::vector<std::string> tokens = server.accounts(int(state.range(0)));
    documentRounds(state, [&](int i) {
        // The client sits behind a pointer because it can't be copied or moved into the closure.
        // The counter starts at 0, so the first round is a save and the read after it finds a
        // document.
        return [c = std::make_shared<HttpClient>(server.port()), token = tokens[size_t(i)], n = 0]() mutable {
            std::string reply;
            const bool save = n++ % 2 == 0;
            const int status = save ? c->request("POST", "/plenkapi/api/ledger", ledgerBody(), token)
                                    : c->request("GET", "/plenkapi/api/ledger", {}, token, &reply);
            // A status of 200 is not enough for a read: the reply must be at least half as long as
            // the saved body, about 85 KB, so an empty document doesn't pass as a fast one.
            if (status != 200 || (!save && reply.size() < ledgerBody().size() / 2)) qFatal("bench: document round failed");
        };
    }, &server);
}
BENCHMARK(BM_Document170KB)->Arg(1)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A minimal Qt HTTP server on its own thread: the save answers {"ok":true},
// the read the stored body.
class ReferenceServer {
public:
    ReferenceServer() {
        m_home.moveToThread(&m_thread);
        m_thread.start();
        // The server is built on the thread that will run it, as Qt objects belong to the thread
        // that creates them. The blocking call returns once the port is known, so port() is valid
        // when the constructor ends.
        QMetaObject::invokeMethod(&m_home, [this] {
            m_server = new QHttpServer(&m_home);
            m_server->route("/doc", QHttpServerRequest::Method::Post, [this](const QHttpServerRequest& r) {
                // One body shared by the clients. The handlers run on the server's own thread, so
                // it needs no lock.
                m_stored = r.body();
                return QHttpServerResponse("application/json", QByteArray(R"({"ok":true})"));
            });
            m_server->route("/doc", QHttpServerRequest::Method::Get,
                            [this](const QHttpServerRequest&) { return QHttpServerResponse("application/json", m_stored); });
            m_port = m_server->listen(QHostAddress::LocalHost, 0);
        }, Qt::BlockingQueuedConnection);
    }
    ~ReferenceServer() {
        // The server is deleted on its own thread, and that has to happen before quit(): with the
        // event loop gone, nothing would carry out the call and this would wait forever.
        QMetaObject::invokeMethod(&m_home, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    int port() const { return m_port; }

private:
    QThread m_thread;
    QObject m_home;
    QHttpServer* m_server = nullptr;
    QByteArray m_stored;
    int m_port = 0;
};

void BM_ReferenceRoute170KB(benchmark::State& state) {
    // Made on the first run and shared by the runs with 1 and 8 clients. It is never deleted, so
    // its thread goes on until the process ends.
    static ReferenceServer* reference = new ReferenceServer;
    documentRounds(state, [&](int) {
        return [c = std::make_shared<HttpClient>(reference->port()), n = 0]() mutable {
            std::string reply;
            const bool save = n++ % 2 == 0;
            const int status = save ? c->request("POST", "/doc", ledgerBody()) : c->request("GET", "/doc", {}, {}, &reply);
            if (status != 200) qFatal("bench: reference round failed");
        };
    });
}
BENCHMARK(BM_ReferenceRoute170KB)->Arg(1)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- through the app's own client, one request at a time, server in process

struct Session {
    // Declared before the server, so the folder is removed only after the server is gone.
    QTemporaryDir dir;
    std::unique_ptr<DevServer> server;
    QString token;

    Session() {
        server = std::make_unique<DevServer>(DevServerOptions{.dataDir = dir.path()});
        if (!server->start(0)) qFatal("devserver: %s", qPrintable(server->errorString()));
        // The address must be set before the registration, which goes through the same client, and
        // the token is set once the reply has brought it. Both settings are global to Api and stay
        // in force for the benchmarks that follow.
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
    // The documents are made before timing starts, and each has a stamp one higher than the last,
    // so no two saves in a pass send the same content. A second iteration would repeat the stamps;
    // the benchmark is fixed at one.
    for (int i = 0; i < saves; ++i) documents.push_back(ledgerDocument(1000, ++stamp));
    state.counters["doc_bytes"] = double(documents.front().toJson().size());
    for (auto _ : state) {
        for (int i = 0; i < saves; ++i) QCoro::waitFor(Api::ledgerSave(documents[size_t(i)]));
    }
    // The library divides this total by the elapsed time: 1000 saves in two seconds show as 500.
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
    // The token is global, so it has to be put back before the player's own score is sent. That
    // score, 120, equals the one of guest 20, so the board also holds a tie.
    Api::setToken(s.token);
    QCoro::waitFor(Api::gameScore(QStringLiteral("snake"), 120));
    for (auto _ : state) {
        for (int i = 0; i < reads; ++i) QCoro::waitFor(Api::gameBoard(QStringLiteral("snake")));
    }
    // The scores were sent before the loop, so the rate covers board reads alone.
    state.counters["req/s"] = benchmark::Counter(double(reads) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BoardReads)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Qt's processes and event handling need an application object, so it comes before the
    // benchmarks run.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
