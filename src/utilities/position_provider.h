#pragma once
// The device's position as the weather's location lookup needs it: the
// permission state, a permission request, the current position and the last
// known one. The default provider uses Qt Positioning when the system has a
// position source and otherwise reports no position; tests put their own in.

#include <QCoro/QCoroTask>
#include <chrono>
#include <memory>
#include <optional>

enum class LocationPermission { denied, deniedForever, whileInUse, always, unableToDetermine };

struct GeoPosition {
    double lat = 0;
    double lon = 0;
};

class PositionProvider {
public:
    virtual ~PositionProvider() = default;
    // Each call may throw; the caller treats a failure as "no answer".
    virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // One fix at low accuracy with no distance filter, within the limit.
    virtual QCoro::Task<std::optional<GeoPosition>> currentPosition(std::chrono::milliseconds limit) = 0;
    virtual QCoro::Task<std::optional<GeoPosition>> lastKnownPosition() = 0;

    // The provider in use; setInstance(nullptr) brings the default back.
    static PositionProvider& instance();
    static void setInstance(std::unique_ptr<PositionProvider> provider);
    // The program is ending: a position still awaited is answered with none
    // now, and so is every later request, so no lookup stays suspended.
    static void endAll();
    static void resetForTests();
};

// Qt Positioning's default source. Desktop systems grant or refuse access in
// the position service itself, so a present source counts as allowed while
// in use; with no source at all the state cannot be determined.
class QtPositionProvider : public PositionProvider {
public:
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<std::optional<GeoPosition>> currentPosition(std::chrono::milliseconds limit) override;
    QCoro::Task<std::optional<GeoPosition>> lastKnownPosition() override;
};
