/*
 * Settles on a path and writes the bytes there. The test folder wins over the installed chooser,
 * and with neither of them save() throws.
 */
#include "services/file_saver.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

FileSaver::Chooser& fileSaverChooser() {
    static FileSaver::Chooser c;
    return c;
}

QString& fileSaverFolder() {
    static QString f;
    return f;
}

}  // namespace

void FileSaver::setChooser(Chooser chooser) { fileSaverChooser() = std::move(chooser); }

void FileSaver::setFolderForTests(const QString& folder) { fileSaverFolder() = folder; }

QCoro::Task<std::optional<QString>> FileSaver::save(Request request) {
    std::optional<QString> path;
    // Only the name's last part counts: a suggested name never picks a folder.
    const QString name = QFileInfo(request.suggestedName).fileName();
    if (!fileSaverFolder().isEmpty()) {
        path = QDir(fileSaverFolder()).filePath(name);
    } else if (fileSaverChooser()) {
        // The chooser gets its own copy, which is moved away; request keeps the bytes for the
        // write below.
        Request asked = request;
        asked.suggestedName = name;
        path = co_await fileSaverChooser()(std::move(asked));
    } else {
        throw FileSaveError(u"这台设备不能保存文件"_s);
    }
    // An empty path counts as a cancel, just like nullopt.
    if (!path || path->isEmpty()) co_return std::nullopt;
    // QSaveFile writes to a temporary file until commit(), so a failure on the way leaves an
    // existing file as it was.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(request.bytes) != request.bytes.size() || !file.commit())
        throw FileSaveError(u"文件没能保存（"_s + file.errorString() + u"）"_s);
    co_return path;
}
