#pragma once
// Waits for a network reply to finish, and resumes its waiter once. Qt can
// emit finished a second time for a reply aborted while its failure was on
// its way from the network thread; an awaiter that stays connected would
// then resume a waiter whose frame is long gone.

#include <QMetaObject>
#include <QNetworkReply>
#include <QPointer>
#include <coroutine>
#include <memory>

class ReplyFinished {
public:
    explicit ReplyFinished(QNetworkReply* reply) : m_reply(reply) {}
    bool await_ready() const noexcept { return !m_reply || m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiter) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(m_reply.data(), &QNetworkReply::finished, m_reply.data(), [connection, waiter] {
            const std::coroutine_handle<> resumed = waiter;
            QObject::disconnect(*connection);
            resumed.resume();
        });
    }
    void await_resume() const noexcept {}

private:
    QPointer<QNetworkReply> m_reply;
};
