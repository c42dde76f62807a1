/*
 * Holds the one installer object of the process and the wording and file-name rules its
 * implementations share. The platform's installer is made on first use, unless a test has put its
 * own in place before.
 */
#include "update/update_installer.h"

#include "update/linux_update_installer.h"
#include "update/windows_update_installer.h"

using namespace Qt::StringLiterals;

namespace {
std::unique_ptr<UpdateInstaller>& _instance() {
    static std::unique_ptr<UpdateInstaller> p;
    return p;
}
}  // namespace

UpdateInstaller& UpdateInstaller::instance() {
    auto& p = _instance();
    if (!p) {
#ifdef Q_OS_WIN
        p = std::make_unique<WindowsUpdateInstaller>();
#else
        p = std::make_unique<LinuxUpdateInstaller>();
#endif
    }
    return *p;
}

// Destroys the previous installer, so references from instance() must not be kept across this
// call. Passing null makes the next instance() build the platform's own again.
void UpdateInstaller::setInstanceForTests(std::unique_ptr<UpdateInstaller> installer) { _instance() = std::move(installer); }

QString UpdateInstaller::missingFileMessage() { return u"安装包不存在，请重新下载"_s; }
QString UpdateInstaller::badDigestMessage() { return u"安装包校验失败，请重新下载"_s; }
QString UpdateInstaller::cannotStartMessage() { return u"无法启动更新安装程序"_s; }

// ".zip" gives an empty text, as it names no platform.
QString UpdateInstaller::platformOf(const QString& fileName) {
    const auto ends = [&](const char16_t* e) { return fileName.endsWith(QStringView(e), Qt::CaseInsensitive); };
    if (ends(u".exe") || ends(u".msi")) return u"Windows"_s;
    if (ends(u".apk")) return u"Android"_s;
    if (ends(u".dmg") || ends(u".pkg")) return u"macOS"_s;
    if (ends(u".deb") || ends(u".rpm") || ends(u".appimage")) return u"Linux"_s;
    return {};
}
