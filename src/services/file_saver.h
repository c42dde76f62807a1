#pragma once
// The one way the app hands a made file (a share picture, a poster) to the
// user: on the desktop the system's save dialog asks where it goes; tests
// point it at a folder. A feature calls save() and awaits the path.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class FileSaver {
public:
    struct Request {
        QString suggestedName;  // "tovra_play_1700000000000.png"
        QByteArray bytes;
        QString caption;  // the dialog's title, the text that goes with the file
        QString filter;   // "PNG 图片 (*.png)"
    };
    // Where the chosen place is asked for: the path to write, nullopt when
    // the user cancels.
    using Chooser = std::function<QCoro::Task<std::optional<QString>>(Request)>;

    // The path written, nullopt when cancelled. A file that cannot be
    // written raises FileSaveError with the reason in the app's words.
    static QCoro::Task<std::optional<QString>> save(Request request);

    static void setChooser(Chooser chooser);
    // Tests: every save goes into this folder under its suggested name
    // (empty gives the chooser back).
    static void setFolderForTests(const QString& folder);
};

class FileSaveError : public std::runtime_error {
public:
    explicit FileSaveError(const QString& message) : std::runtime_error(message.toStdString()), message(message) {}
    QString message;
};
