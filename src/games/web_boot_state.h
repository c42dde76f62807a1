#pragma once
// The boot state both web-view game pages share: whether the page is still
// booting and the message of a failed boot. The page owns it, so once the
// page is gone nothing can change it.

#include <QObject>
#include <QString>
#include <optional>

class WebBootState : public QObject {
    Q_OBJECT
public:
    explicit WebBootState(QObject* parent = nullptr) : QObject(parent) {}

    bool bootLoading() const { return m_loading; }
    const std::optional<QString>& bootError() const { return m_error; }

    void markBootReady() { set(false, std::nullopt); }
    // keepLoading: the boot view stays owed (the error view covers it).
    void markBootFailed(const QString& message, bool keepLoading = false) { set(keepLoading ? m_loading : false, message); }
    void resetBoot() { set(true, std::nullopt); }

signals:
    void changed();

private:
    void set(bool loading, std::optional<QString> error) {
        if (loading == m_loading && error == m_error) return;
        m_loading = loading;
        m_error = std::move(error);
        emit changed();
    }
    bool m_loading = true;
    std::optional<QString> m_error;
};
