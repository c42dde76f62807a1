#pragma once
// Handing a file the app made (a poster, a share card) to the user: saving it
// where they choose, or giving it to the system's share sheet. One seam for
// every screen, so tests put a scripted one in its place.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QRect>
#include <QString>
#include <memory>

class QWidget;

struct SharedFile {
    QByteArray bytes;
    QString mimeType;
    QString name;  // the file name offered to the user
};

struct FileSaveResult {
    enum class Status { saved, cancelled, failed };
    Status status = Status::cancelled;
    QString path;   // where it was written (saved)
    QString error;  // what went wrong, in the app's words (failed)
    bool saved() const { return status == Status::saved; }
};

enum class ShareOutcome { shared, dismissed, failed };

class FileShare {
public:
    virtual ~FileShare() = default;
    // Asks where to save, then writes the bytes there.
    virtual QCoro::Task<FileSaveResult> saveFile(QWidget* parent, QByteArray bytes, QString suggestedName,
                                                 QString filter) = 0;
    // Hands the files and the text to the system's share sheet; `origin` is
    // the on-screen rectangle the sheet opens from.
    virtual QCoro::Task<ShareOutcome> share(QWidget* parent, QString text, QList<SharedFile> files, QRect origin) = 0;

    // The one in use: the desktop's unless a test put another in place.
    static FileShare& instance();
    static void setInstance(std::unique_ptr<FileShare> share);
    static void setDefaultFactory(std::unique_ptr<FileShare> (*factory)());
};
