#pragma once
// Where the sign-in token lives: the operating system's keychain (Secret
// Service on Linux, the credential vault on Windows). Never a plain file.
// When no keychain can be reached the token is kept in memory for this run
// only, so the sign-in is simply not remembered.

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // nullopt when nothing is stored (or the keychain is unreachable).
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    // An empty optional removes the entry. Returns whether the keychain took it.
    virtual QCoro::Task<bool> write(std::optional<QString> token) = 0;

    static CredentialStore& instance();
    // Tests install an in-memory store (or a keychain store of their own).
    static void setInstance(std::unique_ptr<CredentialStore> store);
};

class MemoryCredentialStore : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<bool> write(std::optional<QString> token) override;
    std::optional<QString> value;
    int writes = 0;
};

class KeychainCredentialStore : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("Tovra"), QString key = QStringLiteral("sign-in-token"));
    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<bool> write(std::optional<QString> token) override;
    // True once the keychain answered that it cannot be used.
    bool unavailable() const { return m_unavailable; }

private:
    void markUnavailable(const QString& why);
    QString m_service, m_key;
    bool m_unavailable = false;
    std::optional<QString> m_memory;  // this run's token when the keychain is out of reach
};
