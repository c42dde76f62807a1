#include "services/prefs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QCoro/QCoroTimer>
#include <chrono>
#include <memory>

namespace {
std::unique_ptr<QSettings>& store() {
    static std::unique_ptr<QSettings> s;
    return s;
}
QString& quarantined() {
    static QString q;
    return q;
}

// Qt's INI reader is lenient; a file it cannot read, or one holding bytes no
// text editor would write (NUL, invalid UTF-8), is treated as corrupt.
bool looksCorrupt(const QString& path) {
    QFile f(path);
    if (!f.exists()) return false;
    if (!f.open(QIODevice::ReadOnly)) return true;
    const QByteArray bytes = f.readAll();
    if (bytes.contains('\0')) return true;
    auto decode = QStringDecoder(QStringDecoder::Utf8);
    (void)QString(decode(bytes));
    return decode.hasError();
}

void moveAside(const QString& path) {
    const QString aside = path + QStringLiteral(".corrupt-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    if (QFile::rename(path, aside)) {
        quarantined() = aside;
        qWarning("prefs: preferences file was unreadable; moved to %s, starting with empty preferences", qPrintable(aside));
    } else {
        // Never overwrite it silently: keep a copy before starting clean.
        QFile::copy(path, aside);
        QFile::remove(path);
        quarantined() = aside;
        qWarning("prefs: preferences file was unreadable; copied to %s, starting with empty preferences", qPrintable(aside));
    }
}
}  // namespace

QCoro::Task<> Prefs::init(const QString& path) {
    if (store()) co_return;
    QString file = path;
    if (file.isEmpty()) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QDir().mkpath(dir);
        file = dir + QStringLiteral("/tovra.ini");
    } else {
        QDir().mkpath(QFileInfo(file).absolutePath());
    }
    quarantined().clear();
    if (looksCorrupt(file)) moveAside(file);
    auto s = std::make_unique<QSettings>(file, QSettings::IniFormat);
    if (s->status() != QSettings::NoError) {
        s.reset();
        moveAside(file);
        s = std::make_unique<QSettings>(file, QSettings::IniFormat);
    }
    store() = std::move(s);
    co_return;
}

bool Prefs::isReady() { return store() != nullptr; }
QString Prefs::filePath() { return store() ? store()->fileName() : QString(); }
QString Prefs::quarantinedPath() { return quarantined(); }

void Prefs::resetForTests() {
    store().reset();
    quarantined().clear();
}

bool Prefs::flush() {
    store()->sync();
    return store()->status() == QSettings::NoError;
}

std::optional<QString> Prefs::getString(const QString& key) {
    const QVariant v = store()->value(key);
    if (!v.isValid()) return std::nullopt;
    if (v.typeId() == QMetaType::QStringList) return std::nullopt;
    return v.toString();
}

QCoro::Task<> Prefs::setString(const QString& key, std::optional<QString> value) {
    if (!value) store()->remove(key);
    else store()->setValue(key, *value);
    flush();
    co_return;
}

qint64 Prefs::getInt(const QString& key, qint64 fallback) {
    const QVariant v = store()->value(key);
    if (!v.isValid()) return fallback;
    bool ok = false;
    const qint64 n = v.toString().toLongLong(&ok);
    return ok ? n : fallback;
}

QCoro::Task<bool> Prefs::setInt(const QString& key, qint64 value) {
    store()->setValue(key, QString::number(value));
    co_return flush();
}

bool Prefs::getBool(const QString& key, bool fallback) {
    const QVariant v = store()->value(key);
    if (!v.isValid()) return fallback;
    const QString s = v.toString();
    if (s == QLatin1String("true")) return true;
    if (s == QLatin1String("false")) return false;
    return fallback;
}

QCoro::Task<bool> Prefs::setBool(const QString& key, bool value) {
    store()->setValue(key, value ? QStringLiteral("true") : QStringLiteral("false"));
    co_return flush();
}

QStringList Prefs::getStringList(const QString& key) {
    const QVariant v = store()->value(key);
    if (!v.isValid()) return {};
    if (v.typeId() == QMetaType::QStringList) return v.toStringList();
    // A one-element list reads back from INI as a plain string.
    if (v.typeId() == QMetaType::QString) return {v.toString()};
    return {};
}

QCoro::Task<bool> Prefs::setStringList(const QString& key, const QStringList& value) {
    store()->setValue(key, value);
    co_return flush();
}

QCoro::Task<> Prefs::remove(const QString& key) {
    store()->remove(key);
    flush();
    co_return;
}

bool Prefs::contains(const QString& key) { return store()->contains(key); }
QStringList Prefs::keys() { return store()->allKeys(); }

const QStringList& Prefs::accountKeys() {
    static const QStringList k = {
        QStringLiteral("vorel_auth_token"),        QStringLiteral("vorel_auth_user"),
        QStringLiteral("tovra_checkin_last"),      QStringLiteral("tovra_checkin_streak"),
        QStringLiteral("tovra_checkin_fortune"),   QStringLiteral("tovra_checkin_transfer"),
        QStringLiteral("tovra_checkin_transfer_used"), QStringLiteral("tovra_game_best"),
        QStringLiteral("tovra_game_best_time"),    QStringLiteral("tovra_sudoku_resume"),
        QStringLiteral("tovra_play_records"),      QStringLiteral("tovra_play_cooldown"),
        QStringLiteral("tovra_cards_owned"),       QStringLiteral("tovra_cards_today"),
        QStringLiteral("tovra_card_credits"),      QStringLiteral("tovra_card_game_rounds"),
        QStringLiteral("tovra_card_game_draws"),   QStringLiteral("tovra_card_post_day"),
        QStringLiteral("tovra_card_recipe_day"),   QStringLiteral("tovra_card_chat_day"),
        QStringLiteral("tovra_cards_index"),       QStringLiteral("tovra_card_owner"),
        QStringLiteral("tovra_ledger_v1"),         QStringLiteral("tovra_todo_v1"),
        QStringLiteral("tovra_calendar_marks_v1"), QStringLiteral("tovra_blocked_users"),
        QStringLiteral("tovra_zuzu_persona"),      QStringLiteral("tovra_mbti_history_v1"),
        QStringLiteral("tovra_mbti_owner_v1"),
        // The next account on this device must not see the previous one's searches.
        QStringLiteral("vorel_search_hist"),
    };
    return k;
}

const QStringList& Prefs::accountPrefixes() {
    static const QStringList p = {
        QStringLiteral("tovra_checkin_days_v1_"),  QStringLiteral("tovra_checkin_outbox_v1_"),
        QStringLiteral("tovra_checkin_ui_v1_"),    QStringLiteral("tovra_checkin_guest_merge_v1_"),
        QStringLiteral("tovra_checkin_listen_v1_"), QStringLiteral("tovra_fortune_step_"),
    };
    return p;
}

// Each removal gives the event loop a turn, like any other store write, so a
// sign-in that starts meanwhile is seen by shouldStop before the next key.
static QCoro::Task<> yieldToLoop() { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); }

QCoro::Task<> Prefs::clearAccountData(std::function<bool()> shouldStop) {
    for (const auto& key : accountKeys()) {
        if (shouldStop && shouldStop()) co_return;
        co_await remove(key);
        co_await yieldToLoop();
    }
    const QStringList snapshot = keys();
    for (const auto& key : snapshot) {
        if (shouldStop && shouldStop()) co_return;
        for (const auto& prefix : accountPrefixes()) {
            if (key.startsWith(prefix)) {
                co_await remove(key);
                co_await yieldToLoop();
                break;
            }
        }
    }
}
