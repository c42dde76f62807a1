#pragma once
// Failures inside the mixer's commands; send() turns them into message().

#include <QByteArray>
#include <QString>
#include <exception>

// A refusal in the mixer's own words, shown as it stands.
class QueltStateError : public std::exception {
public:
    explicit QueltStateError(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// A broken argument or a file-system failure: reported with the generic text.
class QueltOtherError : public std::exception {
public:
    explicit QueltOtherError(const char* what) : m_what(what) {}
    const char* what() const noexcept override { return m_what; }

private:
    const char* m_what;
};
