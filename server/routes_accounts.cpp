// Accounts: register, sign in, me, sign out, QR sign-in, profile, avatar and
// account deletion.
#include <QCryptographicHash>
#include <QDate>
#include <QJsonDocument>
#include <QSet>
#include <QRegularExpression>

#include "password_hash.h"
#include "server_core.h"
#include "toolkit/clock.h"

namespace devserver {

namespace {

// Eleven digits, the first 1 and the second 3 to 9. The anchors refuse a country prefix or inner
// spaces. The static object is compiled once and shared by later calls.
const QRegularExpression& phoneRe() {
    static const QRegularExpression re(QStringLiteral("^1[3-9]\\d{9}$"));
    return re;
}
const QRegularExpression& emailRe() {
    static const QRegularExpression re(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return re;
}

// Trims before measuring, so a name of blanks counts as empty. size() counts UTF-16 units, so a
// character outside the basic plane, such as many emoji, uses two of the 20.
QString checkedName(const QJsonObject& body) {
    const QString name = text(body, "name", 200, true).trimmed();
    if (name.isEmpty() || name.size() > 20) fail(400, QStringLiteral("昵称需 1-20 个字"));
    return name;
}

QString checkedPassword(const QJsonObject& body) {
    const QString password = text(body, "password", 200, true);
    if (password.size() < 6 || password.size() > 32) fail(400, QStringLiteral("密码需 6-32 位"));
    return password;
}

// `except` lets a user keep their own name when saving the profile; the default 0 stands for no
// account, as it does in withCredentials().
bool nameTaken(Server& s, const QString& name, qint64 except = 0) {
    QSqlQuery q = s.sql(QStringLiteral("SELECT id FROM users WHERE name = ? AND id <> ?"), {name, except});
    return q.next();
}

// Adds the check-in state to the plain user object. The query merges both check-in tables, and
// UNION folds a day found in both into one row. With 400 rows at most, the reported streak stops
// at 400.
QJsonObject meJson(Server& s, const UserRow& u) {
    QJsonObject user = s.userJson(u);
    // The streak as the check-in endpoints count it.
    QSqlQuery q = s.sql(QStringLiteral("SELECT date FROM checkin_marks WHERE user_id = ? UNION"
                                       " SELECT date FROM checkin_days WHERE user_id = ? ORDER BY date DESC LIMIT 400"),
                        {u.id, u.id});
    QSet<QString> days;
    while (q.next()) days.insert(q.value(0).toString());
    const bool today = days.contains(todayKey());
    int streak = 0;
    // A day not yet checked in doesn't break the streak: counting then starts from yesterday. With
    // marks on the two days before today and none today, back runs -1, -2 and stops at -3, giving
    // a streak of 2 with checkedInToday false.
    for (int back = today ? 0 : -1; days.contains(dayKeyOffset(back)); --back) ++streak;
    user.insert(QStringLiteral("checkin"),
                QJsonObject{{QStringLiteral("streak"), streak}, {QStringLiteral("checkedInToday"), today}});
    return user;
}

// Dereferences userById() without a test, so the caller must know that the account exists at this
// moment. Registration has just inserted it, and login gets its id from withCredentials(), which
// has just looked it up.
Reply signedIn(Server& s, qint64 uid) {
    const QString token = s.issueToken(uid);
    return json({{QStringLiteral("token"), token}, {QStringLiteral("user"), s.userJson(*s.userById(uid))}});
}

// Removes the account and the rows tied to it. Comments live inside the JSON body of other
// people's posts, so no DELETE reaches them: each such body is parsed, filtered and written back.
// The user's own posts are left out of that scan because they are deleted whole further down.
void deleteUserData(Server& s, qint64 uid) {
    // Their comments under other users' posts go too.
    QSqlQuery posts = s.sql(QStringLiteral("SELECT id, body FROM posts WHERE user_id <> ?"), {uid});
    // Changes are collected first and written after the loop, so posts is not updated while the
    // SELECT is still stepping through it.
    QList<std::pair<QString, QByteArray>> changed;
    while (posts.next()) {
        QJsonObject body = QJsonDocument::fromJson(posts.value(1).toByteArray()).object();
        QJsonArray kept;
        bool removed = false;
        for (const QJsonValue& c : body.value(QLatin1String("comments")).toArray()) {
            if (c.toObject().value(QLatin1String("uid")).toInteger() == uid) removed = true;
            else kept.append(c);
        }
        if (!removed) continue;
        body.insert(QStringLiteral("comments"), kept);
        changed.append({posts.value(0).toString(), QJsonDocument(body).toJson(QJsonDocument::Compact)});
    }
    for (const auto& [id, body] : changed)
        s.sql(QStringLiteral("UPDATE posts SET body = ? WHERE id = ?"), {QString::fromUtf8(body), id});
    // Must run before the posts are deleted: the subquery finds likes by other users through the
    // posts that still exist.
    s.sql(QStringLiteral("DELETE FROM likes WHERE user_id = ? OR post_id IN (SELECT id FROM posts WHERE user_id = ?)"), {uid, uid});
    const QStringList tables = {QStringLiteral("tokens"), QStringLiteral("docs"), QStringLiteral("media"),
                                QStringLiteral("checkin_days"), QStringLiteral("checkin_marks"), QStringLiteral("posts"),
                                QStringLiteral("notifications"), QStringLiteral("reports"), QStringLiteral("recipes"),
                                QStringLiteral("scores"), QStringLiteral("play"), QStringLiteral("lantern"),
                                QStringLiteral("push_devices")};
    // Table names can't be bound as parameters, so they are put into the text; they come only from
    // the fixed list above.
    for (const QString& t : tables) s.sql(QStringLiteral("DELETE FROM %1 WHERE user_id = ?").arg(t), {uid});
    // Draws are keyed by an owner string instead of user_id: user 7 owns the rows marked "u:7".
    s.sql(QStringLiteral("DELETE FROM draws WHERE owner = ?"), {QStringLiteral("u:%1").arg(uid)});
    s.sql(QStringLiteral("DELETE FROM users WHERE id = ?"), {uid});
}

}  // namespace

// Looks the account up, works out the hash in the first stage of later(), then calls `then` with
// the user id, or with nullopt for an unknown account or wrong password. The first stage uses only
// captured values; the database is touched again only in the Handler, which gets its own Ctx.
Reply withCredentials(Server& s, const QString& account, const QString& password, CredentialsThen then) {
    const QString a = account.trimmed();
    // An @ selects the email column, lowercased because registration stores emails that way.
    // Anything else is taken as a phone number, with its spaces dropped.
    QSqlQuery q = a.contains(QLatin1Char('@'))
                      ? s.sql(QStringLiteral("SELECT id, password FROM users WHERE email = ?"), {a.toLower()})
                      : s.sql(QStringLiteral("SELECT id, password FROM users WHERE phone = ?"), {QString(a).remove(QLatin1Char(' '))});
    const qint64 uid = q.next() ? q.value(0).toLongLong() : 0;
    const QString stored = uid ? q.value(1).toString() : QString();
    const int iterations = s.options().passwordIterations;
    return later([uid, stored, password, iterations, then = std::move(then)] {
        bool good = false;
        QString fresh;
        if (uid == 0) {
            // The same work for an unknown account, so timing tells nothing.
            (void)hashPassword(password, iterations);
        } else {
            good = verifyPassword(password, stored);
            // The plain password is at hand only during a sign-in, so this is where an outdated
            // hash can be replaced. If hashing fails, fresh stays empty and the old hash is kept.
            if (good && needsRehash(stored, iterations)) fresh = hashPassword(password, iterations);
        }
        return Handler([uid, stored, good, fresh, then](Ctx& c) {
            // The account may have gone while the hash was worked out.
            if (!good || !c.server.userById(uid)) return then(c, std::nullopt);
            // Unless another sign-in has stored it again meanwhile.
            if (!fresh.isEmpty())
                c.server.sql(QStringLiteral("UPDATE users SET password = ? WHERE id = ? AND password = ?"), {fresh, uid, stored});
            return then(c, uid);
        });
    });
}

void addAccountRoutes(Server& s) {
    s.add("POST", QStringLiteral("/plenkapi/api/auth/register"), Access::Public, [](Ctx& c) {
        const QString phone = text(c.body, "phone", 64).trimmed();
        const QString email = text(c.body, "email", 200).trimmed().toLower();
        // Exactly one contact is required: the two tests are equal both when neither is given and
        // when both are.
        if (phone.isEmpty() == email.isEmpty()) fail(400, QStringLiteral("请填写手机号或邮箱"));
        if (!phone.isEmpty() && !phoneRe().match(phone).hasMatch()) fail(400, QStringLiteral("请填写正确的 11 位手机号"));
        if (!email.isEmpty() && (email.size() > 64 || !emailRe().match(email).hasMatch()))
            fail(400, QStringLiteral("请填写正确的邮箱地址"));
        const QString name = checkedName(c.body);
        const QString password = checkedPassword(c.body);
        // Checked before the hash and again after it: another registration
        // may have taken the phone, email or name meanwhile.
        const auto checkFree = [phone, email, name](Server& server) {
            if (!phone.isEmpty() && server.sql(QStringLiteral("SELECT 1 FROM users WHERE phone = ?"), {phone}).next())
                fail(409, QStringLiteral("该手机号已注册"));
            if (!email.isEmpty() && server.sql(QStringLiteral("SELECT 1 FROM users WHERE email = ?"), {email}).next())
                fail(409, QStringLiteral("该邮箱已注册"));
            if (nameTaken(server, name)) fail(409, QStringLiteral("昵称已被占用"));
        };
        // This early check answers a taken phone, email or name before any time goes into the
        // hash.
        checkFree(c.server);
        const int iterations = c.server.options().passwordIterations;
        return later([=] {
            const QString hash = hashPassword(password, iterations);
            return Handler([=](Ctx& done) {
                // An empty hash means that salt or derivation failed. Stored, it would create an
                // account no password could open.
                if (hash.isEmpty()) fail(500, QStringLiteral("服务器内部错误"));
                checkFree(done.server);
                // The missing contact is stored as NULL, not as empty text, so a login with a
                // blank account name matches no row.
                QSqlQuery q = done.server.sql(
                    QStringLiteral("INSERT INTO users (name, phone, email, password, created) VALUES (?, ?, ?, ?, ?)"),
                    {name, phone.isEmpty() ? QVariant() : QVariant(phone), email.isEmpty() ? QVariant() : QVariant(email), hash,
                     Clock::nowMs()});
                return signedIn(done.server, q.lastInsertId().toLongLong());
            });
        });
    });

    s.add("POST", QStringLiteral("/plenkapi/api/auth/login"), Access::Public, [](Ctx& c) {
        const QString account = text(c.body, "account", 200, true);
        const QString password = text(c.body, "password", 200, true);
        return withCredentials(c.server, account, password, [](Ctx& done, std::optional<qint64> uid) {
            // One message for an unknown account and a wrong password, so the reply doesn't reveal
            // which accounts exist.
            if (!uid) fail(401, QStringLiteral("账号或密码错误"));
            return signedIn(done.server, *uid);
        });
    });

    s.add("GET", QStringLiteral("/plenkapi/api/auth/me"), Access::Required,
          [](Ctx& c) { return json({{QStringLiteral("user"), meJson(c.server, c.me())}}); });

    s.add("POST", QStringLiteral("/plenkapi/api/auth/logout"), Access::Required, [](Ctx& c) {
        const QByteArray token = c.request.value("X-Plenk-Token").trimmed();
        // The tokens table is searched by the SHA-256 hex of the token, not the token itself. Only
        // that row goes, so the user's other tokens keep working.
        const QString hash = QString::fromLatin1(QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex());
        c.server.sql(QStringLiteral("DELETE FROM tokens WHERE hash = ?"), {hash});
        return ok();
    });

    // Asks for the password again although the caller is signed in, so a token alone can't erase
    // an account. The hash is read first, checked in later(), and the deletion runs in the
    // Handler.
    s.add("POST", QStringLiteral("/plenkapi/api/auth/delete"), Access::Required, [](Ctx& c) {
        const QString password = text(c.body, "password", 200, true);
        QSqlQuery q = c.server.sql(QStringLiteral("SELECT password FROM users WHERE id = ?"), {c.uid()});
        if (!q.next()) fail(403, QStringLiteral("密码不正确"));
        const QString stored = q.value(0).toString();
        return later([password, stored] {
            const bool good = verifyPassword(password, stored);
            return Handler([good](Ctx& done) {
                // Looks the user up again, since a second delete request may have finished while
                // this password was being checked.
                if (!good || !done.server.userById(done.uid())) fail(403, QStringLiteral("密码不正确"));
                deleteUserData(done.server, done.uid());
                return ok();
            });
        });
    });

    s.add("POST", QStringLiteral("/plenkapi/api/auth/profile"), Access::Required, [](Ctx& c) {
        const QString name = checkedName(c.body);
        if (nameTaken(c.server, name, c.uid())) fail(409, QStringLiteral("昵称已被占用"));
        // Starts from the stored birthday, so a request without "bday" leaves it unchanged.
        int month = c.me().month;
        int day = c.me().day;
        if (c.body.contains(QLatin1String("bday"))) {
            const QJsonObject bday = object(c.body, "bday", true);
            month = int(integer(bday, "month", 1, 12));
            day = int(integer(bday, "day", 1, 31));
            // No year is asked for, so the date is tested in 2000, a leap year: 29 February
            // passes, while 30 February and 31 April are refused.
            if (!QDate(2000, month, day).isValid()) fail(400, QStringLiteral("生日日期有误"));
        }
        c.server.sql(QStringLiteral("UPDATE users SET name = ?, bmonth = ?, bday = ?, profile_done = 1 WHERE id = ?"),
                     {name, month, day, c.uid()});
        // Leaderboard rows carry the name they were set under.
        c.server.sql(QStringLiteral("UPDATE scores SET name = ? WHERE user_id = ?"), {name, c.uid()});
        // Reads the row again, because c.me() was loaded before the update.
        return json({{QStringLiteral("user"), c.server.userJson(*c.server.userById(c.uid()))}});
    });

    s.add("POST", QStringLiteral("/plenkapi/api/auth/avatar"), Access::Required, [](Ctx& c) {
        // The image is stored first because the user row keeps the reference that storeDataUrl()
        // returns. The same kMediaBody limit is given to the text field and to the route.
        const QString ref = c.server.storeDataUrl(c.uid(), text(c.body, "img", int(kMediaBody), true), Server::MediaKind::Image);
        c.server.sql(QStringLiteral("UPDATE users SET av = ? WHERE id = ?"), {ref, c.uid()});
        return json({{QStringLiteral("user"), c.server.userJson(*c.server.userById(c.uid()))}});
    }, kMediaBody);

    s.add("POST", QStringLiteral("/plenkapi/api/auth/qr/create"), Access::Public, [](Ctx& c) {
        // Old sessions are dropped as new ones come.
        const qint64 now = Clock::nowMs();
        // Sessions stay for 60 seconds past their expiry. One created at 0 s expires at 300 s and
        // is dropped by the first create after 360 s. erase() returns the next entry, so the loop
        // advances only when it keeps one.
        for (auto it = c.server.qr().begin(); it != c.server.qr().end();)
            it = it->expires + 60'000 < now ? c.server.qr().erase(it) : std::next(it);
        const QString id = randomHex(16);
        // A session starts with uid 0, meaning not confirmed yet; confirm fills it in and poll
        // reads it.
        c.server.qr().insert(id, {now + 300'000, 0, false});
        return json({{QStringLiteral("id"), id}, {QStringLiteral("expiresIn"), 300}});
    });

    s.add("POST", QStringLiteral("/plenkapi/api/auth/qr/poll"), Access::Public, [](Ctx& c) {
        const QString id = text(c.body, "id", 64, true);
        auto it = c.server.qr().find(id);
        // An unknown id gets the same answer as an expired one, since sessions are erased after
        // use or expiry.
        if (it == c.server.qr().end()) return json({{QStringLiteral("status"), QStringLiteral("expired")}});
        // Tested before the expiry, so a code confirmed just in time still signs in when the next
        // poll comes after the deadline.
        if (it->uid != 0 && !it->taken) {
            // A confirmed code signs in once.
            it->taken = true;
            // Copied out first: erase() invalidates the iterator.
            const qint64 uid = it->uid;
            c.server.qr().erase(it);
            // The account may have been deleted between confirm and this poll, as deleteUserData()
            // leaves these sessions alone.
            if (!c.server.userById(uid)) return json({{QStringLiteral("status"), QStringLiteral("expired")}});
            const QString token = c.server.issueToken(uid);
            return json({{QStringLiteral("status"), QStringLiteral("confirmed")},
                         {QStringLiteral("token"), token},
                         {QStringLiteral("user"), c.server.userJson(*c.server.userById(uid))}});
        }
        if (it->expires <= Clock::nowMs()) {
            c.server.qr().erase(it);
            return json({{QStringLiteral("status"), QStringLiteral("expired")}});
        }
        return json({{QStringLiteral("status"), QStringLiteral("pending")}});
    });

    // Another signed-in device confirms a code it has scanned.
    s.add("POST", QStringLiteral("/plenkapi/api/auth/qr/confirm"), Access::Required, [](Ctx& c) {
        const QString id = text(c.body, "id", 64, true);
        auto it = c.server.qr().find(id);
        // A code already confirmed is refused as well, so a second device can't replace the
        // account chosen by the first.
        if (it == c.server.qr().end() || it->expires <= Clock::nowMs() || it->uid != 0)
            fail(404, QStringLiteral("二维码已失效，请刷新"));
        // Only records who confirmed. The token is issued by the waiting device's next poll, so it
        // never passes through this reply.
        it->uid = c.uid();
        return ok();
    });
}

}  // namespace devserver
