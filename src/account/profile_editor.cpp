/*
 * Keeps the name, birthday and avatar being edited and saves them through the functions in Ops.
 * The constructor loads the current user, the choose methods and pickAvatar change the local copy,
 * and save() sends the profile first, the picked image second, and then hands the resulting user
 * to updateUser. Both coroutines check that the editor still exists and is open before they change
 * its state after an await.
 */
#include "account/profile_editor.h"

#include <QDate>
#include <QPointer>

#include "toolkit/failure_text.h"
#include "services/api.h"
#include "services/media.h"
#include "state/app_state.h"
#include "toolkit/clock.h"

ProfileEditor::ProfileEditor(Ops ops, QObject* parent) : QObject(parent), m_ops(std::move(ops)) {
    // Only empty operations get a default, so a host can replace a single one and keep the rest.
    if (!m_ops.saveProfile)
        m_ops.saveProfile = [](std::optional<int> d, std::optional<int> m, QString n) { return Api::saveProfile(d, m, n); };
    if (!m_ops.uploadAvatar) m_ops.uploadAvatar = [](QString img) { return Api::uploadAvatar(img); };
    if (!m_ops.updateUser) m_ops.updateUser = [](User u) { return AppState::instance().updateUser(u); };
    if (!m_ops.pickImage) m_ops.pickImage = [] { return MediaService::pickImageData(800, 84); };
    if (!m_ops.currentUser) m_ops.currentUser = [] { return AppState::instance().user(); };
    const std::optional<User> user = m_ops.currentUser();
    m_completing = user && !user->profileDone;
    if (user) {
        m_name = user->name;
        // The month alone decides whether a birthday is set. Without one the wheels still need
        // valid positions, so month 1 stands in, but save() sends no date.
        m_birthdaySet = user->month.has_value();
        m_month = std::clamp(user->month.value_or(1), 1, 12);
        m_day = std::clamp(user->day.value_or(1), 1, daysIn(m_month, wheelYear()));
        const QString url = Api::imageUrl(user->av);
        if (!url.isEmpty()) m_avatarUrl = url;
    }
}

// The year matters for February alone, which has 28 or 29 days.
int ProfileEditor::daysIn(int month, int year) { return QDate(year, std::clamp(month, 1, 12), 1).daysInMonth(); }

int ProfileEditor::wheelYear() { return Clock::today().year(); }

void ProfileEditor::chooseMonth(int month) {
    m_month = std::clamp(month, 1, 12);
    // Moving from January 31 to April pulls the day back to 30, so the pair stays a real date.
    m_day = std::min(m_day, daysIn(m_month, wheelYear()));
    m_birthdaySet = true;
    emit changed();
}

void ProfileEditor::chooseDay(int day) {
    m_day = std::clamp(day, 1, daysIn(m_month, wheelYear()));
    m_birthdaySet = true;
    emit changed();
}

QCoro::Task<> ProfileEditor::pickAvatar() {
    QPointer<ProfileEditor> self(this);
    try {
        QCoro::Task<std::optional<QString>> pick = m_ops.pickImage();
        const std::optional<QString> data = co_await std::move(pick);
        // No data means no image was picked: the present avatar stays and no error appears.
        if (!self || !m_open || !data) co_return;
        const int comma = data->indexOf(QLatin1Char(','));
        const QByteArray bytes = QByteArray::fromBase64(data->mid(comma + 1).toLatin1());
        // Without a comma, mid() starts at 0 and the whole text might still decode, so the comma
        // needs its own check.
        if (comma < 0 || bytes.isEmpty()) throw MediaException(QStringLiteral("图片数据无效"));
        // The complete data URL is kept for the upload in save(), the decoded bytes only for the
        // preview.
        m_picked = *data;
        m_avatarUrl.reset();
        m_preview = bytes;
        m_error.reset();
        emit changed();
    } catch (const std::exception& e) {
        if (!self || !m_open) co_return;
        m_error = QStringLiteral("无法选择图片：") + failureText(e);
        emit changed();
    }
}

QCoro::Task<bool> ProfileEditor::save() {
    if (m_saving) co_return false;
    m_saving = true;
    m_error.reset();
    emit changed();
    QPointer<ProfileEditor> self(this);
    bool done = false;
    const QString name = m_name.trimmed();
    // Day and month are sent together or not at all.
    const std::optional<int> day = m_birthdaySet ? std::optional<int>(m_day) : std::nullopt;
    const std::optional<int> month = m_birthdaySet ? std::optional<int>(m_month) : std::nullopt;
    const std::optional<QString> picked = m_picked;
    // This copy, like the name and image above, lives in the coroutine, so the requests can go on
    // after the editor is destroyed.
    auto ops = m_ops;
    std::optional<User> user;
    try {
        QCoro::Task<QJsonObject> request = ops.saveProfile(day, month, name);
        const QJsonObject reply = co_await std::move(request);
        user = User::fromJson(reply.value(QStringLiteral("user")));
        // A reply without a readable user falls back to the current one; the error is for when
        // there is neither.
        if (!user) user = ops.currentUser();
        if (!user) {
            if (self && m_open) m_error = QStringLiteral("服务端未返回用户信息，请稍后重试");
        } else {
            if (picked) {
                std::optional<QString> avatarError;
                try {
                    QCoro::Task<QJsonObject> upload = ops.uploadAvatar(*picked);
                    const QJsonObject avatar = co_await std::move(upload);
                    if (auto withAvatar = User::fromJson(avatar.value(QStringLiteral("user")))) user = withAvatar;
                } catch (const std::exception& e) {
                    // Caught here and not below, because the profile was already accepted and must
                    // still reach the app.
                    avatarError = QStringLiteral("头像上传失败：") + failureText(e);
                }
                if (avatarError) {
                    // The name and birthday are saved already: the app shows them at once.
                    QCoro::Task<> keep = ops.updateUser(*user);
                    co_await std::move(keep);
                    if (self && m_open) {
                        m_error = avatarError;
                        emit toast(*avatarError);
                    }
                    // Skips the success step, so save() returns false. The picked image stays in
                    // m_picked, and another save tries the upload again.
                    user.reset();
                }
            }
            if (user) {
                // Runs even when the editor has closed meanwhile; only the toast depends on it
                // being open.
                QCoro::Task<> update = ops.updateUser(*user);
                co_await std::move(update);
                if (self && m_open) emit toast(QStringLiteral("资料已保存"));
                done = true;
            }
        }
    } catch (const std::exception& e) {
        if (self && m_open) m_error = failureText(e);
    }
    if (self && m_open) {
        m_saving = false;
        emit changed();
    }
    co_return done;
}
