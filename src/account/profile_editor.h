#pragma once
// The rules of the profile dialog: nickname, birthday (month and day of the
// Gregorian calendar) and a picked avatar, saved on "保存" only: the profile
// first, then the avatar, then the app state. No widgets.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "services/models.h"

class ProfileEditor : public QObject {
    Q_OBJECT
public:
    struct Ops {
        std::function<QCoro::Task<QJsonObject>(std::optional<int> day, std::optional<int> month, QString name)> saveProfile;
        std::function<QCoro::Task<QJsonObject>(QString img)> uploadAvatar;
        std::function<QCoro::Task<>(User user)> updateUser;
        std::function<QCoro::Task<std::optional<QString>>()> pickImage;
        std::function<std::optional<User>()> currentUser;
    };
    explicit ProfileEditor(Ops ops = {}, QObject* parent = nullptr);

    // Days that exist in the month of the given year.
    static int daysIn(int month, int year);
    // The year the day wheel counts in (this year).
    static int wheelYear();

    bool completing() const { return m_completing; }
    QString name() const { return m_name; }
    int month() const { return m_month; }
    int day() const { return m_day; }
    bool birthdaySet() const { return m_birthdaySet; }
    std::optional<QString> pickedAvatar() const { return m_picked; }
    std::optional<QString> avatarUrl() const { return m_avatarUrl; }
    QByteArray previewBytes() const { return m_preview; }
    bool saving() const { return m_saving; }
    std::optional<QString> error() const { return m_error; }

    void setName(const QString& n) { m_name = n; }
    // A wheel's value: the birthday counts as set from now on. A month with
    // fewer days pulls the day in.
    void chooseMonth(int month);
    void chooseDay(int day);
    QCoro::Task<> pickAvatar();
    // True when the dialog may close (saved).
    QCoro::Task<bool> save();
    // The dialog closed: later steps change nothing it shows.
    void detach() { m_open = false; }

signals:
    void changed();
    void toast(const QString& text);

private:
    Ops m_ops;
    bool m_open = true;
    bool m_completing = false;
    QString m_name;
    int m_month = 1;
    int m_day = 1;
    bool m_birthdaySet = false;
    std::optional<QString> m_picked;
    std::optional<QString> m_avatarUrl;
    QByteArray m_preview;
    bool m_saving = false;
    std::optional<QString> m_error;
};
