#pragma once
// Shared by the client's source files only.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QCoro/QCoroTask>

#include "services/api.h"

// The reply object of a pending request, or an empty object for any other JSON value.
QCoro::Task<QJsonObject> apiObjectOf(QCoro::Task<QJsonValue> pending);

// Ids go into a path as one segment each. Qt resolves "." and ".." even when
// percent-encoded, and an empty id changes which resource is meant, so such
// ids never reach the network.
bool apiIsPathId(const QString& id);

template <typename T>
QCoro::Task<T> apiRejectId() {
    throw ApiException(QString::fromUtf8("请求失败"), 0);
    co_return T{};
}
