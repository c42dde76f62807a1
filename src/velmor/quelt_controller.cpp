/*
 * Runs an ambient sound mix with a looping player per track, a separate short preview and a sleep
 * timer that can fade the mix out. send() takes the commands, runs the matching coroutine and
 * turns what it throws into a message for the listeners. Tracks are plain data in m_tracks, while
 * players are made on demand under the same ids. Members can change during a co_await, so lists
 * and shared pointers are copied first, and play() compares m_pauseGeneration to notice a pause.
 * The timer acts through m_fadeFactor, which gainFor() multiplies into a track's level.
 */
#include "velmor/quelt_controller.h"

#include <QCoro/QCoroSignal>
#include <QFontDatabase>
#include <QTimer>
#include <cmath>

#include "services/object_storage.h"
#include "toolkit/clock.h"
#include "velmor/quelt_errors.h"

namespace {

// Returns a reference to the pointer itself, so instance() can fill it and resetForTests() can
// empty it again.
QueltController*& currentController() {
    static QueltController* c = nullptr;
    return c;
}


// A number key: absent (or null) gives the default, a number is truncated,
// anything else is a broken call.
int numberArg(const QVariantMap& args, const QString& key, int fallback) {
    const QVariant v = args.value(key);
    if (!v.isValid() || v.isNull()) return fallback;
    if (!isNumberVariant(v)) throw QueltOtherError("number argument is not a number");
    // Truncation goes toward zero: 3.9 gives 3 and -2.5 gives -2. The clamp below comes before the
    // cast because converting a double outside int's range is undefined; NaN would pass through
    // the clamp, so it is refused first.
    const double d = std::trunc(v.toDouble());
    if (std::isnan(d)) throw QueltOtherError("number argument is not a number");
    return int(std::clamp(d, -2147483648.0, 2147483647.0));
}

QString idArg(const QVariantMap& args) { return args.value(QStringLiteral("id")).toString(); }

QString trackId(const QVariant& t) { return t.toMap().value(QStringLiteral("id")).toString(); }

const AudioContext kMixContext{.mixWithOthers = true, .respectSilenceSwitch = false, .stayAwake = false};

}  // namespace

// The player's audio context is set once, before its first source.
struct QueltController::ContextSetup {
    // Checked before waiting on the signal: a setup that has already finished does not notify
    // again, and a waiter would hang.
    bool done = false;
    Notifier signal;
};

QueltController& QueltController::instance() {
    if (!currentController()) currentController() = new QueltController();
    return *currentController();
}

void QueltController::resetForTests() {
    delete currentController();
    currentController() = nullptr;
}

QueltController::QueltController() {
    // The default mix and the available ids are in place before restore() runs at the end.
    m_tracks = {
        QVariantMap{{QStringLiteral("id"), QStringLiteral("rain")}, {QStringLiteral("volume"), 65}},
        QVariantMap{{QStringLiteral("id"), QStringLiteral("forest")}, {QStringLiteral("volume"), 25}},
        QVariantMap{{QStringLiteral("id"), QStringLiteral("brown")}, {QStringLiteral("volume"), 20}},
    };
    for (const SoundSpec& s : kSounds()) {
        m_available.insert(s.id);
        if (s.synth) m_synthIds.insert(s.id, QStringLiteral("synth"));
    }
    restore();
}

QueltController::~QueltController() {
    // The tickers are created without a parent, so nothing else would delete them.
    delete m_sleepTicker;
    delete m_previewTicker;
    for (auto& [id, p] : m_players) p->dispose();
    if (m_previewPlayer) m_previewPlayer->dispose();
}

// The arguments are taken by value because the coroutine can outlive the caller's own strings and
// map. Listeners are notified on success and on failure alike, and a command that succeeds clears
// the message of an earlier failure.
QCoro::Task<bool> QueltController::send(QString command, QVariantMap args) {
    bool ok = true;
    std::optional<QString> failure;
    try {
        if (command == QLatin1String("init")) {
            co_await initialize();
        } else if (command == QLatin1String("play")) {
            co_await play();
        } else if (command == QLatin1String("pause")) {
            co_await pause();
        } else if (command == QLatin1String("toggle")) {
            // A play that is still loading counts as playing here, so a second toggle cancels it
            // instead of starting another.
            if (m_playing || m_starting) co_await pause();
            else co_await play();
        } else if (command == QLatin1String("load")) {
            co_await load(args);
        } else if (command == QLatin1String("add")) {
            co_await add(args);
        } else if (command == QLatin1String("remove")) {
            co_await remove(idArg(args));
        } else if (command == QLatin1String("volume")) {
            // Without a "value" the track goes to 0, while the master level below falls back to
            // 70.
            co_await setTrackVolume(idArg(args), numberArg(args, QStringLiteral("value"), 0));
        } else if (command == QLatin1String("master")) {
            co_await setMaster(numberArg(args, QStringLiteral("value"), 70));
        } else if (command == QLatin1String("preview")) {
            co_await preview(idArg(args));
        } else if (command == QLatin1String("stopPreview")) {
            co_await stopPreview();
        } else if (command == QLatin1String("timer")) {
            setTimer(numberArg(args, QStringLiteral("seconds"), 0), numberArg(args, QStringLiteral("fadeSeconds"), 0));
        } else if (command == QLatin1String("cancelTimer")) {
            cancelTimer();
        } else if (command == QLatin1String("stop")) {
            // Pausing comes first because cancelTimer() puts the fade factor back to 1, which
            // would make a fading mix swell before it stops.
            co_await pause();
            cancelTimer();
        } else if (command == QLatin1String("import")) {
            // Set and announced before the import so listeners can show it as under way. Both ways
            // out clear it again, and the notify at the end of send() announces that.
            m_busy = true;
            notify();
            try {
                co_await importLocal();
            } catch (...) {
                m_busy = false;
                throw;
            }
            m_busy = false;
        } else if (command == QLatin1String("deleteLocal")) {
            co_await deleteLocal(idArg(args));
        } else {
            throw QueltStateError(QStringLiteral("未知的音频操作。"));
        }
    } catch (const QueltStateError& e) {
        // The text of a QueltStateError is shown to the user as it is, so it has to be worded for
        // them; the other handlers use fixed texts.
        ok = false;
        failure = e.message();
    } catch (const AudioException&) {
        ok = false;
        failure = QStringLiteral("音频暂时无法播放，请稍后再试。");
    } catch (...) {
        ok = false;
        failure = QStringLiteral("操作没有完成，请再试一次。");
    }
    m_message = failure;
    notify();
    co_return ok;
}

QCoro::Task<> QueltController::initialize() {
    m_ready = true;
    m_savedSignature = signature();
    if (!m_favorites.isEmpty() || !m_locals.isEmpty()) loadFullFont();  // not awaited
    notify();
    co_return;
}

bool QueltController::contains(const QString& id) const {
    return std::any_of(m_tracks.begin(), m_tracks.end(), [&](const QVariant& t) { return trackId(t) == id; });
}

double QueltController::gainFor(const QVariantMap& track) const {
    double sum = 0;
    for (const QVariant& t : m_tracks) sum += t.toMap().value(QStringLiteral("volume")).toDouble() / 100.0;
    const double v = track.value(QStringLiteral("volume")).toDouble();
    // The divisor keeps a loud mix in bounds without boosting a quiet one. In the default mix the
    // volumes add up to 110, so sum is 1.1, and rain at 65 with master 70 gets 0.65 * 0.7 * 0.85 /
    // 1.1, about 0.35. Alone it would be divided by 1 and get about 0.39.
    const double gain = (v / 100.0) * (m_master / 100.0) * 0.85 / std::max(1.0, sum) * m_fadeFactor;
    return std::clamp(gain, 0.0, 1.0);
}

bool QueltController::storageStandIns() const { return storageServesStandIns(ObjectStorage::base()); }

QList<SoundSpec> QueltController::library() const {
    QList<SoundSpec> out;
    const bool standIns = storageStandIns();
    // The loop variable is a copy, so the changed description stays out of the catalog.
    for (SoundSpec s : kSounds()) {
        if (!m_available.contains(s.id)) continue;
        // Its recording's description would not be true of the stand-in.
        if (standIns && !m_synthIds.contains(s.id)) {
            s.standIn = true;
            s.description = QStringLiteral("本地后端生成的合成替身，不是实地录音");
        }
        out << s;
    }
    for (const QVariant& v : m_locals) {
        const QVariantMap r = v.toMap();
        SoundSpec s;
        s.id = r.value(QStringLiteral("id")).toString();
        const QVariant name = r.value(QStringLiteral("name"));
        // A stored record whose name is not a string is still listed, under a general name.
        s.name = name.typeId() == QMetaType::QString ? name.toString() : QStringLiteral("本地声音");
        s.category = kLocalCategory;
        s.description = clockText(r.value(QStringLiteral("duration")).toDouble()) + QStringLiteral("，保存在本机");
        s.icon = QStringLiteral("audio_file");
        out << s;
    }
    return out;
}

SoundSpec QueltController::sound(const QString& id) const {
    // The library is asked first so that the adjusted descriptions and the local sounds are found.
    // The catalog then covers sounds that are not available now, and a placeholder covers ids
    // known to neither, so the caller gets an entry in each case.
    for (const SoundSpec& s : library())
        if (s.id == id) return s;
    if (const SoundSpec* s = catalogSound(id)) return *s;
    return SoundSpec{id, QStringLiteral("不可用的声音"), kLocalCategory, QStringLiteral("请重新导入音频"),
                     QStringLiteral("audio_file"), false};
}

AudioSource QueltController::sourceFor(const QString& id) const {
    // Local ids resolve to a file from their stored record, synth ids to a bundled asset and the
    // rest to a storage URL. A local record with a path outside the folder ends in the same error
    // as a missing one.
    if (id.startsWith(QLatin1String("local:"))) {
        for (const QVariant& v : m_locals) {
            const QVariantMap r = v.toMap();
            if (r.value(QStringLiteral("id")).toString() != id) continue;
            const QString path = r.value(QStringLiteral("path")).toString();
            // A stored record only ever points into our own folder.
            if (!insideLocalFolder(path)) break;
            return AudioSource::file(path);
        }
        throw QueltStateError(QStringLiteral("本地声音文件不存在，请重新导入。"));
    }
    const QString file = id + QLatin1Char('.') + kSoundExtension;
    if (m_synthIds.contains(id)) return AudioSource::asset(QStringLiteral("velmor/audio/") + file);
    return AudioSource::url(ObjectStorage::url({QStringLiteral("ambient noise"), file}));
}

// --- players --------------------------------------------------------------

std::shared_ptr<AudioPlayer> QueltController::player(const QString& id) {
    // Hands out the one player kept for this id, creating it on first use. This is not a
    // coroutine, so the context and looping calls are started here without waiting;
    // preparePlayer() waits for the context before it sets a source.
    auto it = m_players.find(id);
    if (it != m_players.end()) return it->second;
    auto p = AudioLayer::instance().createPlayer();
    auto setup = std::make_shared<ContextSetup>();
    m_contextSetups[id] = setup;
    // The pointers are passed as parameters, not captured: parameters are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    [](std::shared_ptr<AudioPlayer> p, std::shared_ptr<ContextSetup> setup) -> QCoro::Task<> {
        try {
            co_await p->setContext(kMixContext);
        } catch (...) {
        }
        // Reached after a failure too, otherwise preparePlayer() would wait forever on a context
        // that could not be set.
        setup->done = true;
        setup->signal.notify();
    }(p, setup);
    [](std::shared_ptr<AudioPlayer> p) -> QCoro::Task<> {
        try {
            co_await p->setLooping(true);
        } catch (...) {
        }
    }(p);
    m_players[id] = p;
    return p;
}

QCoro::Task<std::shared_ptr<AudioPlayer>> QueltController::preparePlayer(QString id) {
    auto p = player(id);
    auto it = m_contextSetups.find(id);
    if (it != m_contextSetups.end()) {
        // This copy keeps the setup and its signal alive if dropPlayer() erases the map entry
        // during the wait.
        auto setup = it->second;
        if (!setup->done) co_await qCoro(&setup->signal, &Notifier::changed);
    }
    if (!m_prepared.contains(id)) {
        // Marked before the awaits so that an overlapping call does not set the source a second
        // time. On failure the mark is removed only while m_players still holds this same player;
        // a late error must not clear the mark of its replacement.
        m_prepared.insert(id);
        try {
            co_await p->setLooping(true);
            co_await p->setSource(sourceFor(id));
        } catch (...) {
            // A source that did not arrive is asked for again on the next play.
            if (m_players.count(id) && m_players[id] == p) m_prepared.remove(id);
            throw;
        }
    }
    co_return p;
}

QCoro::Task<> QueltController::dropPlayer(QString id) {
    auto it = m_players.find(id);
    std::shared_ptr<AudioPlayer> p;
    if (it != m_players.end()) {
        // The player leaves the maps before the first await, so a play() that overlaps the stop
        // creates a new one instead of picking up a player about to be disposed.
        p = it->second;
        m_players.erase(it);
    }
    m_prepared.remove(id);
    m_contextSetups.erase(id);
    if (p) {
        co_await p->stop();
        co_await p->dispose();
    }
}

QCoro::Task<> QueltController::applyVolumes() {
    // Loops over a copy, since another command may replace m_tracks while a setVolume is awaited.
    // The player is looked up afresh for each track for the same reason, and tracks that have none
    // yet are skipped.
    const QVariantList tracks = m_tracks;
    for (const QVariant& t : tracks) {
        auto it = m_players.find(trackId(t));
        if (it == m_players.end()) continue;
        auto p = it->second;
        co_await p->setVolume(gainFor(t.toMap()));
    }
}

// For callers that are not coroutines or do not want to wait, such as the sleep ticker. Errors end
// here because nobody awaits the task.
void QueltController::startApplyVolumes() {
    [](QueltController* self) -> QCoro::Task<> {
        try {
            co_await self->applyVolumes();
        } catch (...) {
        }
    }(this);
}

void QueltController::startPauseAll() {
    // Each player gets its own coroutine, so a slow one does not delay the others; pause() awaits
    // them one by one instead.
    for (auto& [id, p] : m_players) {
        [](std::shared_ptr<AudioPlayer> p) -> QCoro::Task<> {
            try {
                co_await p->pause();
            } catch (...) {
            }
        }(p);
    }
}

// --- commands -------------------------------------------------------------

QCoro::Task<> QueltController::play() {
    if (m_tracks.isEmpty()) throw QueltStateError(QStringLiteral("先加入至少一种声音。"));
    if (m_status == QLatin1String("expired") || m_fadeFactor != 1.0) {
        // Playing again ends a fading or expired timer for good, ticker included.
        m_status = QStringLiteral("off");
        m_fadeFactor = 1.0;
        m_timerEnd.reset();
        stopSleepTicker();
        startApplyVolumes();
    }
    m_starting = true;
    notify();
    // pause() and an expiring sleep timer both raise this counter. A different value after an
    // await means the mix was silenced while it was starting.
    const quint64 generation = m_pauseGeneration;
    std::vector<std::shared_ptr<AudioPlayer>> started;
    std::exception_ptr outputFailure;
    try {
        const QVariantList tracks = m_tracks;
        for (const QVariant& t : tracks) {
            const QString id = trackId(t);
            // Tells the two kinds of failure apart: false means the source did not load, true
            // means it loaded but the player would not start.
            bool loaded = false;
            try {
                auto p = co_await preparePlayer(id);
                loaded = true;
                // Checked before resume so a sound that finished loading after a pause stays
                // silent. The check after the try covers a pause that arrives during setVolume or
                // resume.
                if (generation != m_pauseGeneration) break;
                co_await p->setVolume(gainFor(t.toMap()));
                co_await p->resume();
                started.push_back(p);
            } catch (...) {
                // One sound that cannot play does not hold back the others;
                // a sound that loaded but would not start means no output.
                if (loaded) outputFailure = std::current_exception();
            }
            if (generation != m_pauseGeneration) break;
        }
        if (generation != m_pauseGeneration) {
            // A pause came while this play was starting: it wins.
            for (auto& p : started) {
                try {
                    co_await p->pause();
                } catch (...) {
                }
            }
            m_starting = false;
            co_return;
        }
        // Without a sound device the network is not to blame.
        if (started.empty() && outputFailure) std::rethrow_exception(outputFailure);
        // One started sound is enough to count as playing. This error is left for the case where
        // no source loaded at all.
        if (started.empty()) throw QueltStateError(QStringLiteral("声音加载失败，请检查网络后重试。"));
        m_playing = true;
        // An armed timer starts counting only now, so loading time is not taken off it: 1800
        // seconds end 1,800,000 ms from this moment.
        if (m_status == QLatin1String("armed")) {
            m_timerEnd = Clock::nowMs() + qint64(m_timerSeconds) * 1000;
            m_status = QStringLiteral("running");
            ensureTicker();
        }
        co_await writeDraft();
    } catch (...) {
        // m_starting is cleared on the cancelled, failed and normal ways out. Left set, it would
        // make toggle pause instead of play.
        m_starting = false;
        throw;
    }
    m_starting = false;
}

QCoro::Task<> QueltController::pause() {
    // Both changes come before the first await, so a play() still loading sees the new generation
    // as soon as it resumes.
    m_playing = false;
    ++m_pauseGeneration;
    co_await stopPreview();
    // Collected first because a dropPlayer() running during an await would erase from m_players
    // and break the iteration. A player that fails to pause does not keep the rest playing.
    std::vector<std::shared_ptr<AudioPlayer>> all;
    for (auto& [id, p] : m_players) all.push_back(p);
    for (auto& p : all) {
        try {
            co_await p->pause();
        } catch (...) {
        }
    }
}

QCoro::Task<> QueltController::load(QVariantMap args) {
    const QVariantList next = validTracks(args.value(QStringLiteral("tracks")));
    QStringList ids;
    for (const QVariant& t : next) ids << trackId(t);
    // The ids are checked before anything changes, so an unavailable sound leaves the current mix
    // and its players as they were.
    for (const QString& id : ids)
        if (!m_available.contains(id)) throw QueltStateError(QStringLiteral("选中的声音已不可用。"));
    // Gathered in a list of their own because dropPlayer() erases from the map being looped over.
    // Players whose sound is also in the new mix are kept with their loaded source.
    QStringList gone;
    for (auto& [id, p] : m_players)
        if (!ids.contains(id)) gone << id;
    for (const QString& id : gone) co_await dropPlayer(id);
    m_tracks = next;
    // Title and master are optional: a missing value or one of the wrong type keeps the current
    // setting. A master of 70.9 becomes 70 and 150 becomes 100.
    const QVariant title = args.value(QStringLiteral("title"));
    if (title.typeId() == QMetaType::QString && !title.toString().trimmed().isEmpty()) m_title = title.toString().trimmed();
    const QVariant master = args.value(QStringLiteral("master"));
    if (isNumberVariant(master) && !std::isnan(master.toDouble()))
        m_master = int(std::clamp(std::trunc(master.toDouble()), 0.0, 100.0));
    // Only a real boolean true starts playback; anything else, or an empty mix, pauses even if the
    // old mix was playing.
    const QVariant autoplay = args.value(QStringLiteral("autoplay"));
    if (!m_tracks.isEmpty() && autoplay.typeId() == QMetaType::Bool && autoplay.toBool()) co_await play();
    else co_await pause();
    co_await writeDraft();
}

QCoro::Task<> QueltController::add(QVariantMap args) {
    const QString id = idArg(args);
    if (!m_available.contains(id)) throw QueltStateError(QStringLiteral("这个声音暂时不可用。"));
    // Adding a sound twice counts as success and changes nothing. This comes before the size
    // check, so it holds for a full mix too.
    if (contains(id)) co_return;
    if (m_tracks.size() >= kMaxTracks) throw QueltStateError(QStringLiteral("最多同时播放 6 种声音。"));
    const int volume = std::clamp(numberArg(args, QStringLiteral("volume"), 45), 0, 100);
    const QVariantMap track{{QStringLiteral("id"), id}, {QStringLiteral("volume"), volume}};
    QVariantList next = m_tracks;
    next << track;
    // The track joins the mix before its gain is worked out, so the sum in gainFor() includes it:
    // 45 added to the default 110 gives a divisor of 1.55.
    m_tracks = next;
    if (m_playing) {
        auto p = co_await preparePlayer(id);
        co_await p->setVolume(gainFor(track));
        co_await p->resume();
    }
    co_await writeDraft();
}

QCoro::Task<> QueltController::remove(QString id) {
    QVariantList next;
    for (const QVariant& t : m_tracks)
        if (trackId(t) != id) next << t;
    m_tracks = next;
    // An id that is not in the mix passes through without an error, since dropPlayer() accepts an
    // id that has no player.
    co_await dropPlayer(id);
    co_await writeDraft();
}

QCoro::Task<> QueltController::setTrackVolume(QString id, int value) {
    // The distance from the start is the track's index, and equals the list's size when the id was
    // not found.
    const qsizetype at = std::find_if(m_tracks.begin(), m_tracks.end(), [&](const QVariant& t) { return trackId(t) == id; }) -
                         m_tracks.begin();
    if (at >= m_tracks.size()) throw QueltStateError(QStringLiteral("此声音不在当前混音中。"));
    const QVariantMap track{{QStringLiteral("id"), id}, {QStringLiteral("volume"), std::clamp(value, 0, 100)}};
    QVariantList next = m_tracks;
    next[at] = track;
    m_tracks = next;
    auto it = m_players.find(id);
    if (it != m_players.end()) {
        auto p = it->second;
        co_await p->setVolume(gainFor(track));
    }
    co_await writeDraft();
}

QCoro::Task<> QueltController::setMaster(int value) {
    m_master = std::clamp(value, 0, 100);
    co_await applyVolumes();
    co_await writeDraft();
}

QCoro::Task<> QueltController::preview(QString id) {
    // A preview has a player outside m_players, so it leaves the mix and its tracks alone. Only
    // one exists at a time, and the previous one is stopped before the new one is created.
    if (!m_available.contains(id)) throw QueltStateError(QStringLiteral("这个声音暂时不可用。"));
    co_await stopPreview();
    auto p = AudioLayer::instance().createPlayer();
    m_previewPlayer = p;
    m_previewId = id;
    m_previewLeft = kPreviewSeconds;
    // Kept for later because C++ does not allow co_await inside a catch block, and the cleanup has
    // to await stopPreview().
    std::exception_ptr failure;
    try {
        co_await p->setContext(kMixContext);
        co_await p->setLooping(true);
        co_await p->setSource(sourceFor(id));
        // Follows the master level but neither the track volumes nor the sleep fade: master 70
        // gives 0.49.
        co_await p->setVolume(std::clamp(m_master / 100.0 * 0.7, 0.0, 1.0));
        co_await p->resume();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A preview that cannot sound is not left behind as if it played.
        if (m_previewPlayer == p) co_await stopPreview();
        std::rethrow_exception(failure);
    }
    // Another preview or a stop took over during the awaits and has already taken charge of this
    // player, so no ticker is started for it.
    if (m_previewPlayer != p) co_return;
    notify();
    delete m_previewTicker;
    auto* ticker = new QTimer();
    m_previewTicker = ticker;
    ticker->setInterval(1000);
    // A weak pointer, so the ticker does not keep a stopped player alive. The null check below is
    // needed because an expired pointer would compare equal to an empty m_previewPlayer.
    std::weak_ptr<AudioPlayer> mine = p;
    connect(ticker, &QTimer::timeout, this, [this, ticker, mine] {
        if (m_previewPlayer && m_previewPlayer == mine.lock()) {
            --m_previewLeft;
            if (m_previewLeft <= 0) {
                ticker->stop();
                stopPreview();  // not awaited
            }
            notify();
        } else {
            ticker->stop();
        }
    });
    ticker->start();
}

QCoro::Task<> QueltController::stopPreview() {
    if (m_previewTicker) {
        m_previewTicker->stop();
        // Deleted later, not at once, because this can run inside the ticker's own timeout
        // handler.
        m_previewTicker->deleteLater();
        m_previewTicker = nullptr;
    }
    // The members are emptied before the first await, so a preview begun while the old player is
    // still stopping does not have its state wiped.
    auto old = std::move(m_previewPlayer);
    m_previewPlayer.reset();
    m_previewId.reset();
    m_previewLeft = 0;
    if (!old) co_return;
    try {
        co_await old->stop();
        co_await old->dispose();
    } catch (...) {
    }
}

// --- sleep timer ----------------------------------------------------------

void QueltController::setTimer(int seconds, int fadeSeconds) {
    // Accepts 1 to 43200 seconds; the upper end is 720 minutes.
    if (seconds < 1 || seconds > 43200) throw QueltStateError(QStringLiteral("定时时长须为 1 至 720 分钟。"));
    m_timerSeconds = seconds;
    // The fade cannot be longer than the timer: 600 seconds with a fade of 900 fades over all 600.
    m_timerFade = std::clamp(fadeSeconds, 0, seconds);
    m_fadeFactor = 1.0;
    if (m_playing) {
        startApplyVolumes();
        m_timerEnd = Clock::nowMs() + qint64(seconds) * 1000;
        m_status = QStringLiteral("running");
        ensureTicker();
    } else {
        // Nothing is playing, so there is no end time yet; play() sets it when the sound starts.
        m_timerEnd.reset();
        m_status = QStringLiteral("armed");
    }
    notify();
}

void QueltController::cancelTimer() {
    stopSleepTicker();
    m_status = QStringLiteral("off");
    m_timerEnd.reset();
    m_fadeFactor = 1.0;
    startApplyVolumes();
    notify();
}

void QueltController::ensureTicker() {
    // One ticker is enough: it reads m_timerEnd on each tick, so a timer set again while it runs
    // needs no new one.
    if (m_sleepTicker) return;
    m_sleepTicker = new QTimer();
    m_sleepTicker->setInterval(kSleepTickMs);
    connect(m_sleepTicker, &QTimer::timeout, this, &QueltController::tickSleepTimer);
    m_sleepTicker->start();
}

void QueltController::stopSleepTicker() {
    if (!m_sleepTicker) return;
    m_sleepTicker->stop();
    m_sleepTicker->deleteLater();
    m_sleepTicker = nullptr;
}

void QueltController::tickSleepTimer() {
    // Ignores a tick that arrives when no countdown is active, for instance while the timer is
    // armed.
    if ((m_status != QLatin1String("running") && m_status != QLatin1String("fading")) || !m_timerEnd) return;
    // Worked out from the end time, not by counting ticks, so late ticks do not stretch the timer.
    const double r = double(*m_timerEnd - Clock::nowMs()) / 1000.0;
    if (r > 0) {
        if (m_timerFade >= 1 && r <= m_timerFade) {
            m_status = QStringLiteral("fading");
            // Falls smoothly from 1 to 0 over the fade. With a fade of 60 seconds, 60 left gives
            // 1, 30 left gives 0.5 and 20 left gives 0.25. The test for at least 1 above keeps a
            // fade of 0 out of this division.
            const double s = std::sin((r / m_timerFade) * M_PI / 2.0);
            m_fadeFactor = s * s;
            startApplyVolumes();
        } else {
            m_status = QStringLiteral("running");
        }
        notify();
        return;
    }
    m_status = QStringLiteral("expired");
    m_timerEnd.reset();
    // Stays at 0 after expiry until play(), setTimer() or cancelTimer() puts it back to 1.
    m_fadeFactor = 0.0;
    stopSleepTicker();
    m_playing = false;
    // Raised as in pause(), so a play() still loading when the time runs out gives up instead of
    // starting sound afterwards.
    ++m_pauseGeneration;
    startPauseAll();
    startApplyVolumes();
    notify();
}

double QueltController::remaining() const {
    // An armed timer reports its full length because its countdown has not begun. Further down,
    // the floor of 0 covers the moment between the end time and the tick that handles it.
    if (m_status == QLatin1String("armed")) return m_timerSeconds;
    if (!m_timerEnd) return 0;
    return std::max(0.0, double(*m_timerEnd - Clock::nowMs()) / 1000.0);
}

bool QueltController::hasTimer() const {
    // An expired timer does not count, although its status stays until the next play, timer or
    // cancel.
    return m_status == QLatin1String("armed") || m_status == QLatin1String("running") ||
           m_status == QLatin1String("fading");
}

QVariantMap QueltController::timer() const {
    return {{QStringLiteral("status"), m_status},
            {QStringLiteral("remaining"), remaining()},
            {QStringLiteral("duration"), m_timerSeconds},
            {QStringLiteral("fade"), m_timerFade}};
}

QCoro::Task<> QueltController::loadFullFont() {
    // Returns early once the font is loaded. A failed load leaves m_fullFontLoaded false, so a
    // later call tries again.
    if (m_fullFontLoaded || m_fullFontLoading) co_return;
    m_fullFontLoading = true;
    const int font = QFontDatabase::addApplicationFont(QStringLiteral(":/assets/velmor/fonts/quelt.ttf"));
    if (font >= 0) {
        m_fullFontLoaded = true;
        notify();
    }
    m_fullFontLoading = false;
}
