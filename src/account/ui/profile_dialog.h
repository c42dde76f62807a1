#pragma once
// The profile dialog: nickname, birthday on two wheels and the avatar,
// saved to the back end on "保存". The rules are ProfileEditor's.

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

#include "account/profile_editor.h"

class ProfileDialog : public QWidget {
    Q_OBJECT
public:
    explicit ProfileDialog(ProfileEditor::Ops ops = {}, QWidget* parent = nullptr);
    ~ProfileDialog() override;
    ProfileEditor* editor() const { return m_editor; }

private:
    void sync();
    QCoro::Task<> pickBirthday(bool month);
    QCoro::Task<> save();

    ProfileEditor* m_editor;
    class AvatarCircle* m_avatar;
    class TovraField* m_name;
    class BirthdayBox* m_monthBox;
    class BirthdayBox* m_dayBox;
    QWidget* m_errorRow;
    class TovraLabel* m_errorText;
    class AccentButton* m_save;
};

// The values a birthday wheel offers: 1..12 for the month, the days of the
// month in the wheel's year for the day.
QStringList birthdayWheelItems(bool month, int monthValue, int year);

// Opens the dialog; completes when it closes.
QCoro::Task<> showProfileModal(QWidget* context);
// The birthday wheel sheet; the chosen value or nothing.
QCoro::Task<std::optional<int>> showBirthdayWheel(QWidget* context, bool month, int current, int monthValue);
