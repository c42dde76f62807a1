#pragma once
// The user's own home background: one JPEG, "home-background.jpg" in the
// support folder, replaced in one step so a reader sees the old picture or
// the new one, never half of it. Operations run one after another on a
// worker, in call order; none raises.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class HomeBackgroundStore {
public:
    static QCoro::Task<std::optional<QByteArray>> read();
    static QCoro::Task<> write(QByteArray bytes);
    static QCoro::Task<> clear();

    // The file's path, its folder created when missing; empty when it
    // cannot be had.
    static QString filePath();
};
