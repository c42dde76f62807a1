// The object storage (files under the storage folder, the card index and
// card pictures from the app's assets), uploaded media, and the small page
// that confirms a QR sign-in code with an account and password.
#include <QDateTime>
#include <QJsonObject>
#include <QJsonDocument>
#include <QJsonArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "server_core.h"
#include "toolkit/clock.h"

namespace devserver {

namespace {

// Goes by the last suffix in lower case, so "A.PNG" is served as image/png. Unknown or missing
// suffixes fall back to plain bytes.
QByteArray mimeOf(const QString& path) {
    static const QHash<QString, QByteArray> types = {
        {QStringLiteral("json"), "application/json; charset=utf-8"},
        {QStringLiteral("webp"), "image/webp"},
        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("svg"), "image/svg+xml"},
        {QStringLiteral("mp3"), "audio/mpeg"},
        {QStringLiteral("m4a"), "audio/mp4"},
        {QStringLiteral("aac"), "audio/aac"},
        {QStringLiteral("ogg"), "audio/ogg"},
        {QStringLiteral("opus"), "audio/ogg"},
        {QStringLiteral("flac"), "audio/flac"},
        {QStringLiteral("wav"), "audio/wav"},
        {QStringLiteral("txt"), "text/plain; charset=utf-8"},
        {QStringLiteral("sig"), "application/octet-stream"},
    };
    return types.value(QFileInfo(path).suffix().toLower(), "application/octet-stream");
}

// The file under root named by the relative path, or empty when it is not
// a file inside root (no way out through "..", links or absolute names).
QString inside(const QString& root, const QString& relative) {
    if (relative.isEmpty() || relative.contains(QLatin1Char('\\')) || relative.startsWith(QLatin1Char('/'))) return {};
    // The canonical form resolves links and ".." on both sides, so the prefix test below compares
    // real locations. It is empty for a path that doesn't exist, which covers a missing root here
    // and a missing file further down.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty()) return {};
    const QFileInfo file(QDir(canonicalRoot).filePath(relative));
    const QString canonical = file.canonicalFilePath();
    // The added slash matters: without it a root of /data/store would also accept
    // /data/store2/a.txt, since that path begins with the same characters.
    if (canonical.isEmpty() || !file.isFile() || !canonical.startsWith(canonicalRoot + QLatin1Char('/'))) return {};
    return canonical;
}

// Serves the whole file, or a single byte range with status 206. Accept-Ranges is sent either way,
// so a player learns from its first request that it may seek.
Reply fileReply(const Request& request, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) fail(404, QStringLiteral("文件不存在"));
    const qint64 size = f.size();
    Reply r;
    r.mime = mimeOf(path);
    r.headers.emplaceBack("Accept-Ranges", "bytes");
    r.headers.emplaceBack("Cache-Control", "no-cache");
    // One byte range, as media players ask for when they seek.
    QByteArray range;
    for (const auto& [k, v] : request.headers())
        if (k.compare("Range", Qt::CaseInsensitive) == 0) range = v.trimmed();
    static const QRegularExpression re(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const auto m = re.match(QString::fromLatin1(range));
    // A header of another form, such as a list of several ranges or a bare "bytes=-", is passed
    // over and the whole file is sent.
    if (!range.isEmpty() && m.hasMatch() && !(m.captured(1).isEmpty() && m.captured(2).isEmpty())) {
        qint64 from = 0;
        qint64 to = size - 1;
        // With a file of 1000 bytes, "bytes=-100" asks for the last 100 and gives 900 to 999. A
        // suffix longer than the file starts at 0.
        if (m.captured(1).isEmpty()) from = std::max<qint64>(0, size - m.captured(2).toLongLong());
        else {
            // For 1000 bytes, "bytes=200-299" gives 200 to 299, "bytes=900-" runs to 999, and
            // "bytes=900-5000" is cut to 999.
            from = m.captured(1).toLongLong();
            if (!m.captured(2).isEmpty()) to = std::min(to, m.captured(2).toLongLong());
        }
        // A start at or past the end can't be served. This also catches an empty file, where to is
        // -1. The Content-Range then names only the size, so the client can ask again.
        if (from >= size || from > to) {
            r.status = 416;
            r.headers.emplaceBack("Content-Range", "bytes */" + QByteArray::number(size));
            return r;
        }
        f.seek(from);
        // Both ends are inclusive, hence the + 1: 200 to 299 is 100 bytes.
        r.body = f.read(to - from + 1);
        r.status = 206;
        r.headers.emplaceBack("Content-Range", "bytes " + QByteArray::number(from) + "-" + QByteArray::number(to) + "/" +
                                               QByteArray::number(size));
        return r;
    }
    r.body = f.readAll();
    return r;
}

// The script takes the code's id from the page's own address and posts it with the account and
// password. The relative "qr/confirm" resolves against /plenkapi/qr, so moving either route alone
// breaks the form.
const char kQrPage[] = R"(<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">
<title>确认扫码登录</title>
<style>body{font-family:sans-serif;max-width:360px;margin:48px auto;padding:0 16px;color:#222}
input,button{display:block;width:100%;box-sizing:border-box;margin:8px 0;padding:10px;font-size:15px}
#msg{min-height:1.5em}</style></head>
<body><h2>确认扫码登录</h2><p>输入账号和密码，确认这台电脑登录。</p>
<input id="account" placeholder="手机号 / 邮箱" autocomplete="username">
<input id="password" type="password" placeholder="密码" autocomplete="current-password">
<button id="go">确认登录</button><p id="msg"></p>
<script>
const id = new URLSearchParams(location.search).get('id') || '';
document.getElementById('go').onclick = async () => {
  const msg = document.getElementById('msg');
  try {
    const r = await fetch('qr/confirm', {method: 'POST', headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({id, account: document.getElementById('account').value,
                            password: document.getElementById('password').value})});
    const j = await r.json();
    msg.textContent = r.ok ? '已确认，可以回到电脑上了' : (j.err || '确认失败');
  } catch (e) { msg.textContent = '网络连接失败'; }
};
</script></body></html>
)";

// The storage's bucket listing, in the XML the update check reads: the files
// whose names start with the prefix, at most max-keys of them, sorted.
Reply listing(const QString& root, const QString& prefix, int maxKeys) {
    QStringList keys;
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (!canonicalRoot.isEmpty()) {
        QDirIterator it(canonicalRoot, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString rel = QDir(canonicalRoot).relativeFilePath(it.next());
            // Each name goes through inside() again, so a link that leads out of the root is not
            // listed, just as it could not be downloaded.
            if (rel.startsWith(prefix) && !inside(canonicalRoot, rel).isEmpty()) keys.append(rel);
        }
    }
    // Sorting comes before the cut to maxKeys, so a shortened listing holds the first names in
    // order and not whichever the directory walk met first.
    keys.sort();
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListBucketResult>";
    for (const QString& key : keys.mid(0, maxKeys)) {
        const QFileInfo info(QDir(canonicalRoot).filePath(key));
        // Names are escaped because a "&" or "<" in a file name would make the XML unreadable.
        xml += "<Contents><Key>" + key.toHtmlEscaped().toUtf8() + "</Key><LastModified>" +
               info.lastModified().toUTC().toString(Qt::ISODate).toUtf8() + "</LastModified><Size>" +
               QByteArray::number(info.size()) + "</Size></Contents>";
    }
    xml += "</ListBucketResult>";
    Reply r;
    r.mime = "application/xml; charset=utf-8";
    r.body = xml;
    return r;
}

// The sample release's installer: a fixed pattern, so its digest is the
// same on every run.
QByteArray sampleInstaller(const QString& version) {
    // The output is exactly 3 * 1024 * 1024 = 3145728 bytes, with the seed line counted in.
    QByteArray bytes;
    bytes.reserve(3 * 1024 * 1024);
    const QByteArray seed = "Tovra sample installer " + version.toUtf8() + "\n";
    quint32 x = 2166136261u;
    // Folds the version text into the 32-bit state that drives the loop below, so another version
    // gives other bytes. The unsigned arithmetic wraps the same way everywhere, and the quint8
    // cast removes any dependence on whether char is signed.
    for (char ch : seed) x = (x ^ quint8(ch)) * 16777619u;
    bytes += seed;
    while (bytes.size() < 3 * 1024 * 1024) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes.append(char(x & 0xff));
    }
    return bytes;
}

// Used for the manifest's url and for matching the download route, so both change together.
QString sampleInstallerName(const QString& version) { return QStringLiteral("Tovra-v") + version + QStringLiteral("-win64-setup.exe"); }

Reply sampleManifest(const DevServerOptions& o) {
    // Builds the full installer just to measure and hash it. The download route generates the same
    // bytes from the same version, so size and sha256 match what the client receives.
    const QByteArray installer = sampleInstaller(o.offerUpdate);
    QJsonObject j;
    j.insert(QStringLiteral("version"), o.offerUpdate);
    j.insert(QStringLiteral("url"), sampleInstallerName(o.offerUpdate));
    j.insert(QStringLiteral("size"), installer.size());
    j.insert(QStringLiteral("sha256"), QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex()));
    j.insert(QStringLiteral("publishedAt"), Clock::now().toUTC().date().toString(Qt::ISODate));
    j.insert(QStringLiteral("notes"), QJsonArray{QStringLiteral("本地后端发布的示例版本"), QStringLiteral("用来走一遍下载、校验和安装交接")});
    j.insert(QStringLiteral("mandatory"), o.offerUpdateMandatory);
    Reply r;
    r.mime = "application/json; charset=utf-8";
    r.body = QJsonDocument(j).toJson(QJsonDocument::Compact);
    return r;
}

}  // namespace

void addStorageRoutes(Server& s) {
    s.add("GET", QStringLiteral("/storage"), Access::Public, [](Ctx& c) {
        // A value of 0 or one that isn't a number becomes 1, and 5000 becomes 1000. A missing
        // parameter also reads as 0, so the call below checks for its presence and uses 1000
        // instead.
        const int maxKeys = std::clamp(c.query.queryItemValue(QStringLiteral("max-keys")).toInt(), 1, 1000);
        return listing(c.server.storageDir(), c.query.queryItemValue(QStringLiteral("prefix"), QUrl::FullyDecoded),
                       c.query.hasQueryItem(QStringLiteral("max-keys")) ? maxKeys : 1000);
    });

    s.add("GET", QStringLiteral("/storage/*"), Access::Public, [](Ctx& c) {
        const QString rel = c.params.last();
        // While an update is offered, these two names are answered from generated data before the
        // disk is looked at, so they hide files of the same name in the storage folder.
        if (const DevServerOptions& o = c.server.options(); !o.offerUpdate.isEmpty()) {
            if (rel == QLatin1String("exe/update.json")) return sampleManifest(o);
            if (rel == QLatin1String("exe/") + sampleInstallerName(o.offerUpdate)) {
                Reply r;
                r.body = sampleInstaller(o.offerUpdate);
                r.mime = "application/octet-stream";
                return r;
            }
        }
        // The storage folder wins, and the app's assets are only a fallback for card files:
        // "card/a/b.webp" becomes "a/b.webp" under cards, mid(5) dropping "card/". The fallback
        // path passes through inside() as well.
        QString path = inside(c.server.storageDir(), rel);
        if (path.isEmpty() && rel == QLatin1String("card/index.json"))
            path = inside(c.server.assetsDir(), QStringLiteral("cards_index.json"));
        else if (path.isEmpty() && rel.startsWith(QLatin1String("card/")))
            path = inside(QDir(c.server.assetsDir()).filePath(QStringLiteral("cards")), rel.mid(5));
        if (path.isEmpty()) fail(404, QStringLiteral("文件不存在"));
        return fileReply(c.request, path);
    });

    s.add("GET", QStringLiteral("/plenkapi/media/:id"), Access::Public, [](Ctx& c) {
        static const QRegularExpression re(QStringLiteral("^[0-9a-f]{32}$"));
        // An id that isn't 32 lower-case hex digits gets the same 404 as an unknown one, without a
        // database query.
        if (!re.match(c.params[0]).hasMatch()) fail(404, QStringLiteral("文件不存在"));
        QSqlQuery q = c.server.sql(QStringLiteral("SELECT mime, data FROM media WHERE id = ?"), {c.params[0]});
        if (!q.next()) fail(404, QStringLiteral("文件不存在"));
        Reply r;
        r.mime = q.value(0).toByteArray();
        r.body = q.value(1).toByteArray();
        // Clients may keep the copy for a year without asking again, so the bytes behind an id
        // must not change once they have been served.
        r.headers.emplaceBack("Cache-Control", "public, max-age=31536000, immutable");
        return r;
    });

    s.add("GET", QStringLiteral("/plenkapi/qr"), Access::Public, [](Ctx&) {
        Reply r;
        r.mime = "text/html; charset=utf-8";
        r.body = QByteArray(kQrPage);
        // Everything is blocked except what the page uses: its inline script and style, and the
        // fetch to its own host. Loading a picture or an outside script would need this header
        // changed too.
        r.headers.emplaceBack("Content-Security-Policy", "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'");
        return r;
    });

    s.add("POST", QStringLiteral("/plenkapi/qr/confirm"), Access::Public, [](Ctx& c) {
        const QString id = text(c.body, "id", 64, true);
        const QString account = text(c.body, "account", 200, true);
        const QString password = text(c.body, "password", 200, true);
        // The callback gets its own Ctx and a copy of id, so it doesn't rely on this handler's
        // local variables. An empty uid means that the credentials were not accepted.
        return withCredentials(c.server, account, password, [id](Ctx& done, std::optional<qint64> uid) {
            if (!uid) fail(401, QStringLiteral("账号或密码错误"));
            auto it = done.server.qr().find(id);
            // Unknown, expired and already confirmed codes all get the same reply. A code is
            // expired at the very millisecond of its expiry.
            if (it == done.server.qr().end() || it->expires <= Clock::nowMs() || it->uid != 0)
                fail(404, QStringLiteral("二维码已失效，请刷新"));
            // Storing the uid is what marks the code as confirmed, so a second confirmation of the
            // same id fails the uid test above.
            it->uid = *uid;
            return ok();
        });
    });
}

}  // namespace devserver
