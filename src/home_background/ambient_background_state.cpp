/*
 * Decides which picture lies behind the home page and tells the views when it changes. One shared
 * state holds the user's own picture, the owned card faces and a time-of-day asset; a custom
 * picture overrides the other two. Loading and syncing fill that state, cycle() steps through it,
 * and a raised revision announces a change of picture. The prefetch methods turn the current or
 * next source into a key and have BlendImageState get its image ready. Since the coroutines share
 * the state, they check it again after waiting before they apply a palette.
 */
#include "home_background/ambient_background_state.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QImageWriter>
#include <QPainter>
#include <QPromise>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <memory>

#include "home_background/bg_analysis.h"
#include "home_background/blend_image_state.h"
#include "services/home_background_store.h"
#include "services/media.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "theme/ambient_palette.h"
#include "toolkit/clock.h"

namespace {

const QString kOwnedKey = QStringLiteral("tovra_cards_owned");
const QString kUnreadable = QStringLiteral("无法读取这张背景图");

// A face and a time asset are alternatives: applyOwned() and cycle() clear one when they set the
// other, and index is -1 while no face is chosen.
struct State {
    std::optional<QByteArray> custom;
    bool customLoadStarted = false;
    QFuture<void> customLoad;
    QList<CardFace> faces;
    int index = -1;
    std::optional<CardFace> face;
    std::optional<QString> timeAsset;
    // True after cycle() has stepped to a time asset by hand; applyOwned() then keeps that asset
    // even if cards have since arrived.
    bool timeChosen = false;
    QString signature;
    bool listReady = false;
    bool syncing = false;
    // Set by a sync request that comes while another runs, so that the running one goes round
    // again.
    bool resync = false;
    bool prepareStarted = false;
    QFuture<void> prepared;
    // Rises whenever the signed-in state flips: work for the previous
    // account stops at its next step.
    int authEpoch = 0;
    std::optional<bool> lastSignedIn;
};

// The object is static, so a reference to it stays valid across a co_await. Its values may change
// during the wait and have to be read again.
State& state() {
    static State s;
    return s;
}

// Counts up rather than toggling, so a listener can tell by the number alone that something
// changed.
void raiseRevision() {
    auto& r = AmbientBackgroundState::revision();
    r.setValue(r.value() + 1);
}

// Sorted, so that order does not count: the ids b, a and a, b both give "a|b". A list that was
// merely reordered is therefore no change to syncOwned().
QString signatureOf(const QList<CardFace>& faces) {
    QStringList ids;
    ids.reserve(faces.size());
    for (const CardFace& f : faces) ids.append(f.id);
    ids.sort();
    return ids.join(QLatin1Char('|'));
}

QString nextTimeAsset(const std::optional<QString>& current) {
    const QStringList& order = TovraTimeBackground::cycleOrder();
    if (!current) return order.first();
    // An asset missing from the order gives -1, and the step below then lands on the first entry;
    // the last entry wraps round to the first as well.
    const int at = int(order.indexOf(*current));
    return order.at((at + 1) % int(order.size()));
}

// Compares the sign-in state with that of the previous call. The first call only records it, so
// start-up does not count as a flip. Code that relies on authEpoch calls this before reading it.
void noteAuth() {
    State& s = state();
    const bool signedIn = AppState::instance().signedIn();
    if (s.lastSignedIn && *s.lastSignedIn != signedIn) ++s.authEpoch;
    s.lastSignedIn = signedIn;
}

// The sharp picture of a key decoded ahead, as the views will draw it.
QCoro::Task<> decodeAhead(QString key) {
    // Arguments are named first: GCC 12 destroys temporaries in a co_await
    // expression twice.
    const bool remote = key.startsWith(QLatin1String("http"));
    const QString asset = remote ? QString() : key;
    const QString url = remote ? key : QString();
    const std::optional<QByteArray> none;
    co_await BlendImageState::sharpFor(asset, url, none, key, BlendImageState::kSharpWidth);
}

}  // namespace

ValueNotifier<int>& AmbientBackgroundState::revision() {
    static ValueNotifier<int> n{0};
    return n;
}

// Can be replaced by the caller to make the choice predictable. The results are clamped where they
// are used, so an out-of-range index does no harm.
std::function<int(int)>& AmbientBackgroundState::randomIndex() {
    static std::function<int(int)> f = [](int n) { return int(QRandomGenerator::global()->bounded(n)); };
    return f;
}

const std::optional<QByteArray>& AmbientBackgroundState::custom() { return state().custom; }
const QList<CardFace>& AmbientBackgroundState::faces() { return state().faces; }
int AmbientBackgroundState::index() { return state().index; }
std::optional<CardFace> AmbientBackgroundState::face() { return state().face; }
std::optional<QString> AmbientBackgroundState::timeAsset() { return state().timeAsset; }
bool AmbientBackgroundState::timeChosen() { return state().timeChosen; }
bool AmbientBackgroundState::listReady() { return state().listReady; }
bool AmbientBackgroundState::syncing() { return state().syncing; }

// Leaves the custom picture out; callers check for it first. With neither a face nor a time asset
// the result is empty, and keyOf() then falls back to the asset for the present hour.
AmbientSource AmbientBackgroundState::source() {
    const State& s = state();
    AmbientSource src;
    if (s.timeAsset) {
        src.asset = *s.timeAsset;
    } else if (s.face && s.face->isAsset()) {
        src.asset = s.face->file;
    }
    if (s.face && !s.face->isAsset()) src.url = s.face->url();
    return src;
}

AmbientSource AmbientBackgroundState::nextSource() {
    const State& s = state();
    if (s.faces.isEmpty()) return {nextTimeAsset(s.timeAsset), {}};
    // Looks ahead to where cycle() would step, without moving. An index of -1 becomes 0, the first
    // face, and the last of three (2) wraps to 0.
    const CardFace& f = s.faces.at((s.index + 1) % int(s.faces.size()));
    return f.isAsset() ? AmbientSource{f.file, {}} : AmbientSource{{}, f.url()};
}

static QString keyOf(const AmbientSource& src) {
    if (!src.asset.isEmpty()) return src.asset;
    if (!src.url.isEmpty()) return src.url;
    return TovraTimeBackground::assetFor(Clock::now());
}

QString AmbientBackgroundState::currentKey() { return keyOf(source()); }
QString AmbientBackgroundState::nextKey() { return keyOf(nextSource()); }

// Changes whenever the shown picture does. Custom pictures have no name, so their size and hash
// stand in for one.
QString AmbientBackgroundState::identityKey() {
    if (const auto& c = state().custom)
        return QStringLiteral("custom|%1|%2").arg(c->size()).arg(qHash(*c));
    const AmbientSource src = source();
    return src.asset + QLatin1Char('|') + src.url;
}

// Needs the catalogue loaded first, since ids it does not know are dropped. A repeated id keeps
// its first place.
QList<CardFace> AmbientBackgroundState::ownedFaces() {
    QList<CardFace> out;
    QSet<QString> seen;
    for (const QString& id : Prefs::getStringList(kOwnedKey)) {
        if (seen.contains(id)) continue;
        seen.insert(id);
        if (auto f = CardCatalog::byId(id)) out.append(*f);
    }
    return out;
}

// Settles what to show for a list of owned faces, read from the preferences if none is given. An
// empty list leads to a random time asset; otherwise the hand-picked time asset stays, or else the
// current face, or else a random face is taken. It does not raise the revision; callers do that.
void AmbientBackgroundState::applyOwned(std::optional<QList<CardFace>> list) {
    State& s = state();
    s.faces = list ? *list : ownedFaces();
    s.signature = signatureOf(s.faces);
    s.listReady = true;
    if (s.faces.isEmpty()) {
        s.face.reset();
        s.index = -1;
        s.timeChosen = false;
        const QStringList& order = TovraTimeBackground::cycleOrder();
        s.timeAsset = order.at(std::clamp(randomIndex()(int(order.size())), 0, int(order.size()) - 1));
        return;
    }
    if (!s.timeChosen || !s.timeAsset) {
        s.timeAsset.reset();
        int at = -1;
        if (s.face) {
            // Finds the shown face again by id, since its position may have moved: a face at 0
            // that is now at 2 stays on screen and cycling goes on from 2.
            for (int i = 0; i < s.faces.size(); ++i)
                if (s.faces.at(i).id == s.face->id) at = i;
        }
        if (at < 0) at = std::clamp(randomIndex()(int(s.faces.size())), 0, int(s.faces.size()) - 1);
        s.index = at;
        s.face = s.faces.at(at);
        return;
    }
    // The hand-picked time asset stays on screen. With the index at -1, the next cycle() starts at
    // the first face.
    s.face.reset();
    s.index = -1;
}

void AmbientBackgroundState::applyPalette(const BgInfo& info) {
    if (!info.readable()) return;
    AmbientPalette::apply(info.color);
}

QCoro::Task<> AmbientBackgroundState::ensureCustomLoaded() {
    State& s = state();
    if (!s.customLoadStarted) {
        // Set before anything is awaited, so that later callers wait for the same future instead
        // of reading the store again.
        s.customLoadStarted = true;
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        s.customLoad = promise->future();
        // The promise is passed as a parameter, not captured: the lambda object is gone after this
        // statement, while parameters live on in the coroutine's frame.
        [](std::shared_ptr<QPromise<void>> p) -> QCoro::Task<> {
            try {
                const std::optional<QByteArray> bytes = co_await HomeBackgroundStore::read();
                // A picture set meanwhile is newer than the stored one.
                if (bytes && !state().custom) {
                    state().custom = *bytes;
                    raiseRevision();
                    const BgInfo info = co_await BlendImageState::infoForBytes(*bytes);
                    // The picture may have been replaced or cleared during the analysis, and its
                    // colour must not then be applied.
                    if (state().custom == bytes) applyPalette(info);
                }
            } catch (...) {
            }
            // Reached after a failure too, so nobody waits for ever on a picture that could not be
            // read.
            p->finish();
        }(promise);
    }
    co_await s.customLoad;
}

QByteArray AmbientBackgroundState::reencodeCustom(const QByteArray& bytes) {
    QImage img = BgAnalysis::decode(bytes);
    if (img.isNull() || img.width() <= 0 || img.height() <= 0) throw MediaException(kUnreadable);
    const int longer = std::max(img.width(), img.height());
    if (longer > kCustomMaxSide) {
        // Both sides shrink by the same factor: with a limit of 1000, 4000 x 3000 becomes 1000 x
        // 750. The minimum of 1 matters for very thin pictures, where 4000 x 1 would otherwise
        // round to a height of 0.
        const int w = std::max(1, int(std::lround(double(img.width()) * kCustomMaxSide / longer)));
        const int h = std::max(1, int(std::lround(double(img.height()) * kCustomMaxSide / longer)));
        img = img.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // JPEG has no alpha: a transparent picture sits on white.
    QImage flat(img.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter p(&flat);
        p.drawImage(0, 0, img);
    }
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "jpeg");
    writer.setQuality(kCustomQuality);
    if (!writer.write(flat)) throw MediaException(kUnreadable);
    return out;
}

QCoro::Task<> AmbientBackgroundState::setCustom(QByteArray bytes) {
    // Decoding and encoding run on a worker thread to keep the interface responsive. A failure
    // comes back as an empty array and is thrown again below, on the caller's side, before any
    // state has changed.
    auto job = QtConcurrent::run([bytes]() -> QByteArray {
        try {
            return reencodeCustom(bytes);
        } catch (const MediaException&) {
            return {};
        }
    });
    const QByteArray jpeg = co_await job;
    if (jpeg.isEmpty()) throw MediaException(kUnreadable);
    State& s = state();
    s.custom = jpeg;
    // Views are told before the picture is written to the store, so it appears without waiting for
    // the disk.
    raiseRevision();
    co_await HomeBackgroundStore::write(jpeg);
    const BgInfo info = co_await BlendImageState::infoForBytes(jpeg);
    if (state().custom == jpeg) applyPalette(info);
}

void AmbientBackgroundState::clearCustom() {
    State& s = state();
    if (!s.custom) return;
    s.custom.reset();
    raiseRevision();
    HomeBackgroundStore::clear();  // not awaited
}

void AmbientBackgroundState::cycle() {
    State& s = state();
    // With a custom picture set, this step just removes it and uncovers the source beneath, which
    // does not advance.
    if (s.custom) {
        clearCustom();
        return;
    }
    if (!s.listReady) return;
    if (s.faces.isEmpty()) {
        s.timeAsset = nextTimeAsset(s.timeAsset);
        s.face.reset();
        s.timeChosen = true;
    } else {
        s.index = (s.index + 1) % int(s.faces.size());
        s.face = s.faces.at(s.index);
        s.timeAsset.reset();
        s.timeChosen = false;
    }
    raiseRevision();
}

// Brings the faces in line with the owned cards, with one run at a time. A call made during a run
// returns at once and leaves the work to that run, so its end does not mean that the list is up to
// date.
QCoro::Task<> AmbientBackgroundState::syncOwned() {
    State& s = state();
    noteAuth();
    if (s.syncing) {
        s.resync = true;
        co_return;
    }
    s.syncing = true;
    try {
        do {
            s.resync = false;
            const int epoch = s.authEpoch;
            co_await CardCatalog::ensureLoaded();
            noteAuth();
            // Signed out (or in) meanwhile: this run belongs to the other
            // account; the change that told us so runs once more.
            if (epoch != s.authEpoch) {
                s.resync = true;
                // In a do-while loop this jumps to the condition, where the flag just set starts
                // another round.
                continue;
            }
            const QList<CardFace> owned = ownedFaces();
            // An unchanged set keeps the current picture. listReady is checked as well because an
            // empty list has the same signature as the initial state, and the first run must still
            // choose a time asset.
            if (signatureOf(owned) == s.signature && s.listReady) continue;
            applyOwned(owned);
            raiseRevision();
        } while (s.resync);
    } catch (...) {
    }
    // Also reached after an exception; otherwise every later call would take a sync to be running
    // and return.
    s.syncing = false;
}

QCoro::Task<> AmbientBackgroundState::pickForView() {
    co_await ensureCustomLoaded();
    co_await CardCatalog::ensureLoaded();
    // Remembered because applyOwned() may settle on the same picture again, and then the views
    // need not be told.
    const AmbientSource before = source();
    applyOwned();
    if (source() != before) raiseRevision();
}

// Readies the shown picture and takes the palette from it. A custom picture is skipped, as its
// palette is handled where it is loaded or set.
QCoro::Task<> AmbientBackgroundState::prefetchCurrent() {
    if (state().custom) co_return;
    noteAuth();
    const int epoch = state().authEpoch;
    const QString key = currentKey();
    try {
        const BgInfo info = co_await BlendImageState::ensureReady(key);
        // A double tap or a sign-out meanwhile: this picture is no longer shown.
        if (state().custom || currentKey() != key || state().authEpoch != epoch) co_return;
        applyPalette(info);
        co_await decodeAhead(key);
    } catch (...) {
    }
}

// Applies no palette, because this picture is not on screen yet.
QCoro::Task<> AmbientBackgroundState::prefetchNext() {
    if (state().custom) co_return;
    noteAuth();
    const int epoch = state().authEpoch;
    const QString key = nextKey();
    try {
        co_await BlendImageState::ensureReady(key);
        if (state().authEpoch != epoch) co_return;
        co_await decodeAhead(key);
    } catch (...) {
    }
}

// Starts the decoding without waiting for it: QCoro tasks begin running when called and carry on
// after the returned object is dropped.
void AmbientBackgroundState::precache() {
    if (const auto& c = state().custom) {
        BlendImageState::sharpFor({}, {}, *c, identityKey(), BlendImageState::kSharpWidth);
        return;
    }
    decodeAhead(currentKey());
}

// Runs the start-up work once, and all callers wait for the same future. The stored custom picture
// comes first, because it decides whether the catalogue and the card picture are needed at all.
QCoro::Task<> AmbientBackgroundState::prepare() {
    State& s = state();
    if (!s.prepareStarted) {
        s.prepareStarted = true;
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        s.prepared = promise->future();
        [](std::shared_ptr<QPromise<void>> p) -> QCoro::Task<> {
            try {
                co_await ensureCustomLoaded();
                if (!state().custom) {
                    // If a sync has already chosen a picture, that choice stands; choosing again
                    // could swap it.
                    if (!state().listReady) {
                        co_await CardCatalog::ensureLoaded();
                        applyOwned();
                    }
                    const QString key = currentKey();
                    const BgInfo info = co_await BlendImageState::ensureReady(key);
                    if (!state().custom && currentKey() == key) applyPalette(info);
                    // The page backdrops draw the soft copy from their first frame.
                    if (info.readable()) co_await BlendImageState::softFor(key);
                    BlendImageState::prefetchDecoded(nextKey());
                }
                precache();
            } catch (...) {
            }
            p->finish();
        }(promise);
    }
    co_await s.prepared;
}

void AmbientBackgroundState::resetForTests() {
    State& s = state();
    s = State{};
    revision().setValue(0);
    randomIndex() = [](int n) { return int(QRandomGenerator::global()->bounded(n)); };
}
