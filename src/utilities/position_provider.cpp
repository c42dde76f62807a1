/*
 * Answers where the device is through Qt Positioning, turning its signal-based source into
 * coroutines. A shared provider is made on first use or put in by the caller. A position request
 * creates its own source, waits on a gate that a fix, an error or a timer opens, then returns
 * whatever was stored. The gates sit in one shared list beside an ended flag, so ending the
 * program wakes the waiting requests and turns later ones away.
 */
#include "utilities/position_provider.h"

#include <QCoro/QCoroSignal>
#include <QGeoPositionInfoSource>
#include <QTimer>
#include <utility>

#include "utilities/async_gate.h"

namespace {

std::unique_ptr<PositionProvider>& currentProvider() {
    static std::unique_ptr<PositionProvider> p;
    return p;
}

// Deletion goes through the event loop, so a source is not destroyed inside one of its own signals
// if the coroutine resumes and finishes there.
struct DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
};
using SourcePtr = std::unique_ptr<QGeoPositionInfoSource, DeleteLater>;

SourcePtr makeSource() {
    SourcePtr source(QGeoPositionInfoSource::createDefaultSource(nullptr));
    if (source) source->setPreferredPositioningMethods(QGeoPositionInfoSource::NonSatellitePositioningMethods);
    return source;
}

// Requests still waiting for a fix, so the end of the program can answer them.
struct Waiting {
    bool ended = false;
    AsyncGateList gates;
};
Waiting& waiting() {
    static Waiting w;
    return w;
}

std::optional<GeoPosition> positionOf(const QGeoPositionInfo& info) {
    if (!info.isValid() || !info.coordinate().isValid()) return std::nullopt;
    return GeoPosition{info.coordinate().latitude(), info.coordinate().longitude()};
}

}  // namespace

PositionProvider& PositionProvider::instance() {
    if (!currentProvider()) currentProvider() = std::make_unique<QtPositionProvider>();
    return *currentProvider();
}

void PositionProvider::setInstance(std::unique_ptr<PositionProvider> provider) { currentProvider() = std::move(provider); }

void PositionProvider::endAll() {
    Waiting& w = waiting();
    // The flag is set before the gates open, so a resumed lookup that asks again is refused at
    // once instead of waiting anew.
    w.ended = true;
    w.gates.openAll();
}

void PositionProvider::resetForTests() { waiting().ended = false; }

QCoro::Task<LocationPermission> QtPositionProvider::checkPermission() {
    const bool present = !QGeoPositionInfoSource::availableSources().isEmpty();
    co_return present ? LocationPermission::whileInUse : LocationPermission::unableToDetermine;
}

// No prompt is shown: the answer is the same as that of checkPermission().
QCoro::Task<LocationPermission> QtPositionProvider::requestPermission() {
    const LocationPermission state = co_await checkPermission();
    co_return state;
}

QCoro::Task<std::optional<GeoPosition>> QtPositionProvider::currentPosition(std::chrono::milliseconds limit) {
    if (waiting().ended) co_return std::nullopt;
    SourcePtr source = makeSource();
    if (!source) co_return std::nullopt;

    // Shared by the coroutine and the signal handlers; an empty position after the gate opens
    // means no fix.
    struct Fix {
        std::shared_ptr<AsyncGate> gate = std::make_shared<AsyncGate>();
        std::optional<GeoPosition> position;
    };
    auto fix = std::make_shared<Fix>();
    QObject::connect(source.get(), &QGeoPositionInfoSource::positionUpdated, source.get(),
                     [fix](const QGeoPositionInfo& info) {
                         // The first outcome counts: a fix that arrives after an error or the
                         // timer is dropped.
                         if (fix->gate->isOpen()) return;
                         fix->position = positionOf(info);
                         fix->gate->open();
                     });
    QObject::connect(source.get(), &QGeoPositionInfoSource::errorOccurred, source.get(),
                     [fix](QGeoPositionInfoSource::Error) { fix->gate->open(); });
    // The source's own time-out is not trusted to fire on every back end.
    auto* guard = new QTimer(source.get());
    guard->setSingleShot(true);
    QObject::connect(guard, &QTimer::timeout, source.get(), [fix] { fix->gate->open(); });
    // The half second lets the source report its own time-out first: a 10 s limit puts the guard
    // at 10.5 s.
    guard->start(limit + std::chrono::milliseconds(500));
    source->requestUpdate(int(limit.count()));
    waiting().gates.add(fix->gate);

    co_await AsyncGate::wait(fix->gate);
    const std::optional<GeoPosition> position = fix->position;
    co_return position;
}

QCoro::Task<std::optional<GeoPosition>> QtPositionProvider::lastKnownPosition() {
    if (waiting().ended) co_return std::nullopt;
    SourcePtr source = makeSource();
    if (!source) co_return std::nullopt;
    // False accepts a last position that did not come from satellites.
    const std::optional<GeoPosition> position = positionOf(source->lastKnownPosition(false));
    co_return position;
}
