#include "services/file_share.h"

namespace FileShareDetail {

// Used until the app installs the desktop's: nothing can be handed over.
class NoFileShare final : public FileShare {
public:
    QCoro::Task<FileSaveResult> saveFile(QWidget*, QByteArray, QString, QString) override {
        co_return FileSaveResult{.status = FileSaveResult::Status::failed, .path = {}, .error = QStringLiteral("无法保存文件")};
    }
    QCoro::Task<ShareOutcome> share(QWidget*, QString, QList<SharedFile>, QRect) override { co_return ShareOutcome::failed; }
};

std::unique_ptr<FileShare>& shareSlot() {
    static std::unique_ptr<FileShare> s;
    return s;
}
// Returns a reference to a plain function pointer, so setDefaultFactory can assign through it.
std::unique_ptr<FileShare> (*&shareFactory())() {
    static std::unique_ptr<FileShare> (*f)() = nullptr;
    return f;
}

}  // namespace FileShareDetail

using namespace FileShareDetail;

FileShare& FileShare::instance() {
    // The factory is asked only while the slot is empty, so it has to be set before the first
    // instance() call; a later one changes nothing until the slot is emptied.
    if (!shareSlot()) shareSlot() = shareFactory() ? shareFactory()() : std::make_unique<NoFileShare>();
    return *shareSlot();
}

void FileShare::setInstance(std::unique_ptr<FileShare> share) { shareSlot() = std::move(share); }

void FileShare::setDefaultFactory(std::unique_ptr<FileShare> (*f)()) { shareFactory() = f; }
