#pragma once
// The text a screen shows for a failure: the user message of our own
// exceptions, else the exception's text.

#include <QString>
#include <exception>

// An error that carries a message for the user (the back end's, the AI
// gateway's, the media layer's), so screens show it without knowing its kind.
class UserFacingError : public std::exception {
public:
    virtual QString userMessage() const = 0;
};

QString failureText(const std::exception& e);
// For a caught exception pointer; "未知错误" when it holds no std::exception.
QString failureText(std::exception_ptr e);
