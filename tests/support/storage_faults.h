#pragma once
// Real storage faults for the preferences tests: no fault is injected, the
// system itself refuses what SQLite asks of it.

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <csignal>
#include <sys/resource.h>

namespace tovra::test {

// Files of this process may not grow past `bytes` while it lives; a write
// past the limit fails with EFBIG instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    bool isSet() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_signal)(int) = SIG_DFL;
    bool m_set = false;
};

// The calling thread, and the threads it starts (the store's writer among
// them), get an ordinary user's file rights: root's overrides leave the
// effective set, so a file's mode counts as it does for the app's user.
class OrdinaryFileRights {
public:
    OrdinaryFileRights() { change(false); }
    ~OrdinaryFileRights() { change(true); }

private:
    static void change(bool back);
};

// A child process started with this sees `folder` as a small disk of its own
// (a private mount of `bytes` of memory), which it can fill up for real; the
// mount ends with the child. When the system does not allow it, the child
// exits with kNoPrivateDisk before it runs.
void giveChildASmallDisk(QProcess& child, const QString& folder, qint64 bytes);
constexpr int kNoPrivateDisk = 77;

// Writes a file in `folder` until the disk refuses a single byte more.
// Answers the file's path (empty when the folder could not be written).
QString fillDisk(const QString& folder);

}  // namespace tovra::test
