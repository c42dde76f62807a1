/*
 * Makes the system refuse file work by three means: a soft file size limit, file capabilities
 * taken from the effective set, and a small tmpfs mounted in a child. The first two are scoped
 * objects that undo their change on destruction. The small disk must be prepared before the child
 * starts, and filling it is a separate step.
 */
#include "support/storage_faults.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tovra::test {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    // Ignored before the limit drops, so no write in between can meet the signal's default action.
    m_signal = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit capped = m_old;
    // Only the soft limit moves; the hard one stays, so the destructor can raise it again without
    // privilege.
    capped.rlim_cur = bytes;
    m_set = setrlimit(RLIMIT_FSIZE, &capped) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_signal);
}

void OrdinaryFileRights::change(bool back) {
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &head, data) != 0) return;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        // CAP_FOWNER is 3, so it is bit 8 of data[0].
        const quint32 bit = 1u << (cap % 32);
        auto& d = data[cap / 32];
        // The permitted set is left alone, which is what lets the bits come back; a bit that was
        // not permitted is not raised.
        d.effective = back ? d.effective | (d.permitted & bit) : d.effective & ~bit;
    }
    ::syscall(SYS_capset, &head, data);
}

void giveChildASmallDisk(QProcess& child, const QString& folder, qint64 bytes) {
    const QByteArray where = QFile::encodeName(folder);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    // Runs in the child between fork and exec: system calls only.
    child.setChildProcessModifier([where, options] {
        // The mounts turn private before the tmpfs is mounted, or it could propagate out of the
        // child's namespace.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tovra-small-disk", where.constData(), "tmpfs", 0, options.constData()) != 0)
            ::_exit(kNoPrivateDisk);
    });
}

QString fillDisk(const QString& folder) {
    const QString path = folder + QStringLiteral("/filler");
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return {};
    static const char block[64 * 1024] = {};
    // Big blocks first, then single bytes: the last one must be refused.
    for (size_t chunk = sizeof block; chunk > 0; chunk /= 2) {
        // A partial write also ends this size, and the next half tries the rest.
        while (::write(fd, block, chunk) == ssize_t(chunk)) {
        }
    }
    ::fsync(fd);
    ::close(fd);
    return path;
}

}  // namespace tovra::test
