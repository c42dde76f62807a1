#pragma once
// The text a screen shows for a failure: the user message of our own
// exceptions, else the exception's text.

#include <QString>
#include <exception>

QString failureText(const std::exception& e);
// For a caught exception pointer; "未知错误" when it holds no std::exception.
QString failureText(std::exception_ptr e);
