/*
 * Provides the one credential store of the process, created on first use, and wraps each keychain
 * job in a coroutine. KeychainCredentialStore starts with the keychain and, after an error that
 * counts as no usable backend, works from memory for the rest of its life.
 */
#include "services/credential_store.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {
std::unique_ptr<CredentialStore>& slot() {
    static std::unique_ptr<CredentialStore> s;
    return s;
}

// EntryNotFound is left out because it is a proper answer from a working keychain. A refused
// access counts as missing, so the user is not asked again in this run.
bool backendMissing(QKeychain::Error e) {
    return e == QKeychain::NoBackendAvailable || e == QKeychain::NotImplemented || e == QKeychain::AccessDenied ||
           e == QKeychain::AccessDeniedByUser || e == QKeychain::OtherError;
}
}  // namespace

CredentialStore& CredentialStore::instance() {
    if (!slot()) slot() = std::make_unique<KeychainCredentialStore>();
    return *slot();
}

// Destroys the previous store, so a reference from instance() must not be kept across this call.
// After a null store the next instance() builds a new keychain store.
void CredentialStore::setInstance(std::unique_ptr<CredentialStore> store) { slot() = std::move(store); }

// A copy: QCoro moves from a returned member.
QCoro::Task<std::optional<QString>> MemoryCredentialStore::read() { co_return std::optional<QString>(value); }

QCoro::Task<bool> MemoryCredentialStore::write(std::optional<QString> token) {
    ++writes;
    value = std::move(token);
    co_return true;
}

KeychainCredentialStore::KeychainCredentialStore(QString service, QString key)
    : m_service(std::move(service)), m_key(std::move(key)) {}

void KeychainCredentialStore::markUnavailable(const QString& why) {
    if (m_unavailable) return;
    m_unavailable = true;
    qWarning("sign-in: no system keychain available (%s); the sign-in is kept for this run only", qPrintable(why));
}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read() {
    if (m_unavailable) co_return std::optional<QString>(m_memory);
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    // The job deletes itself after finishing, so its results are read right after the await, with
    // no other suspension in between.
    job->setAutoDelete(true);
    // Otherwise QtKeychain may fall back to storing the secret as plain text.
    job->setInsecureFallback(false);
    job->setKey(m_key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const auto err = job->error();
    if (err == QKeychain::NoError) co_return job->textData();
    if (err == QKeychain::EntryNotFound) co_return std::nullopt;
    if (backendMissing(err)) markUnavailable(job->errorString());
    co_return std::optional<QString>(m_memory);
}

QCoro::Task<bool> KeychainCredentialStore::write(std::optional<QString> token) {
    // Set before the first await, so read() can still return the token if this very write finds
    // the keychain unusable.
    m_memory = token;
    if (m_unavailable) co_return false;
    QKeychain::Job* job = nullptr;
    if (token && !token->isEmpty()) {
        auto* w = new QKeychain::WritePasswordJob(m_service);
        w->setTextData(*token);
        job = w;
    } else {
        m_memory.reset();
        job = new QKeychain::DeletePasswordJob(m_service);
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(m_key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const auto err = job->error();
    // Removing an entry that was never there still reaches the wanted state, so it counts as
    // success.
    if (err == QKeychain::NoError || (!token && err == QKeychain::EntryNotFound)) co_return true;
    if (backendMissing(err)) markUnavailable(job->errorString());
    co_return false;
}
