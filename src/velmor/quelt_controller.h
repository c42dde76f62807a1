#pragma once
// The app-wide ambient mixer: up to six looping sounds under one master
// volume, a ten-second preview, a sleep timer with a fade-out on wall-clock
// time, the saved mixes (favourites) and sounds imported from files. Views
// change it only through send(), which never throws: it answers whether the
// command worked and leaves the failure text in message().

#include <QJsonArray>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "services/audio.h"
#include "state/unreadable_source.h"
#include "toolkit/notifier.h"
#include "velmor/sound_catalog.h"
#include "velmor/sound_file_picker.h"

class QTimer;

class QueltController : public Notifier, public UnreadableSource {
public:
    static constexpr int kMaxTracks = 6;
    static constexpr int kPreviewSeconds = 10;
    static constexpr qint64 kMaxImportBytes = 52428800;  // 50 MiB
    static constexpr int kSleepTickMs = 500;
    static inline const QString kPrefix = QStringLiteral("tovra_velmor_");

    // The one controller, made on first use from the stored state.
    static QueltController& instance();
    // Tests: drop the controller so the next instance() restores afresh.
    static void resetForTests();
    // The import picker: the one a test set, else the default one.
    static void setFilePicker(std::unique_ptr<SoundFilePicker> picker);
    // Makes the default import picker; without one, importing is cancelled.
    static void setDefaultFilePicker(std::function<std::unique_ptr<SoundFilePicker>()> make);

    ~QueltController() override;

    // Favourites it cannot read (a stored entry that is no favourite, a
    // stored text that is no list, a text whose bytes could not be read) are
    // kept aside, written back with every save, and offered on the
    // "无法读取的记录" sheet.
    QString unreadableTitle() const override { return QStringLiteral("混音收藏"); }
    QList<SyncedUnreadable> unreadableRecords() const override;
    RestoreOutcome restoreUnreadable(const SyncedUnreadable& record, const QByteArray& text) override;
    QCoro::Task<bool> forgetDamaged(SyncedUnreadable record) override;

    // Runs one command ("play", "pause", "toggle", "load", "add", "remove",
    // "volume", "master", "preview", "stopPreview", "timer", "cancelTimer",
    // "stop", "import", "deleteLocal", "init"); notifies at the end.
    QCoro::Task<bool> send(QString command, QVariantMap args = {});
    QCoro::Task<> initialize();

    // The mix.
    const QVariantList& tracks() const { return m_tracks; }
    int master() const { return m_master; }
    const QString& title() const { return m_title; }
    bool playing() const { return m_playing; }
    bool starting() const { return m_starting; }
    bool ready() const { return m_ready; }
    // An import is copying and checking a file.
    bool busy() const { return m_busy; }
    const std::optional<QString>& message() const { return m_message; }
    bool contains(const QString& id) const;
    // Gain a track plays at now: volume × master × 0.85 / max(1, Σ volumes) × fade.
    double gainFor(const QVariantMap& track) const;

    // Sounds.
    const QSet<QString>& available() const { return m_available; }
    const QMap<QString, QString>& synthIds() const { return m_synthIds; }
    // The stored (not built-in) sounds are the local back end's synthesised
    // stand-ins; library() marks them so.
    bool storageStandIns() const;
    QList<SoundSpec> library() const;
    SoundSpec sound(const QString& id) const;
    // Where a sound plays from; raises for an imported sound that is gone.
    AudioSource sourceFor(const QString& id) const;

    // Preview.
    const std::optional<QString>& previewId() const { return m_previewId; }
    int previewLeft() const { return m_previewLeft; }

    // Sleep timer: "off", "armed", "running", "fading" or "expired".
    const QString& status() const { return m_status; }
    int timerSeconds() const { return m_timerSeconds; }
    int timerFade() const { return m_timerFade; }
    double fadeFactor() const { return m_fadeFactor; }
    std::optional<qint64> timerEndMs() const { return m_timerEnd; }
    // Seconds left; while armed, the whole length that will run once playback starts.
    double remaining() const;
    bool hasTimer() const;
    QVariantMap timer() const;
    // One step of the sleep timer (its ticker runs this every 500 ms).
    void tickSleepTimer();
    bool sleepTickerRunning() const { return m_sleepTicker != nullptr; }
    QTimer* previewTicker() const { return m_previewTicker; }

    // Imported sounds, favourites and list settings.
    const QVariantList& locals() const { return m_locals; }
    const QVariantList& favorites() const { return m_favorites; }
    const std::optional<QString>& favoriteId() const { return m_favoriteId; }
    const std::optional<QString>& currentFavoriteId() const { return m_favoriteId; }
    int defaultFade() const { return m_defaultFade; }
    const QString& favoriteSort() const { return m_favoriteSort; }
    const QString& savedSignature() const { return m_savedSignature; }
    // The app's own folder for imported sounds: "<app data>/velmor".
    static QString localFolder();
    // Whether a stored path lies inside localFolder().
    static bool insideLocalFolder(const QString& path);

    QString signature() const;
    bool dirty() const;
    void markLoaded(std::optional<QString> favoriteId = std::nullopt);
    bool saveFavorite(const QString& name, bool update, bool keepTimer);
    QVariantList sortedFavorites() const;
    void touchFavorite(const QString& id);
    bool renameFavorite(const QString& id, const QString& name);
    bool deleteFavorite(const QString& id);
    void setFavoriteSort(const QString& sort);
    void setDefaultFade(int seconds);

    // The full face of the mixer pages, loaded once on demand.
    QCoro::Task<> loadFullFont();
    bool fullFontLoaded() const { return m_fullFontLoaded; }

private:
    QueltController();

    // Commands.
    QCoro::Task<> play();
    QCoro::Task<> pause();
    QCoro::Task<> load(QVariantMap args);
    QCoro::Task<> add(QVariantMap args);
    QCoro::Task<> remove(QString id);
    QCoro::Task<> setTrackVolume(QString id, int value);
    QCoro::Task<> setMaster(int value);
    QCoro::Task<> preview(QString id);
    QCoro::Task<> stopPreview();
    void setTimer(int seconds, int fadeSeconds);
    void cancelTimer();
    QCoro::Task<> importLocal();
    QCoro::Task<> deleteLocal(QString id);

    // Players.
    std::shared_ptr<AudioPlayer> player(const QString& id);
    QCoro::Task<std::shared_ptr<AudioPlayer>> preparePlayer(QString id);
    QCoro::Task<> dropPlayer(QString id);
    QCoro::Task<> applyVolumes();
    void startApplyVolumes();
    void startPauseAll();
    void ensureTicker();
    void stopSleepTicker();

    // Persistence.
    void restore();
    QCoro::Task<> write(QString name, QString text);
    QCoro::Task<> writeDraft();
    void startWriteFavorites();
    QCoro::Task<> writeLocals();

    struct ContextSetup;

    QVariantList m_tracks;
    int m_master = 70;
    QString m_title = QStringLiteral("窗边一页");
    bool m_playing = false;
    bool m_starting = false;
    bool m_ready = false;
    bool m_busy = false;
    std::optional<QString> m_message;
    QSet<QString> m_available;
    QMap<QString, QString> m_synthIds;
    std::map<QString, std::shared_ptr<AudioPlayer>> m_players;
    std::map<QString, std::shared_ptr<ContextSetup>> m_contextSetups;
    QSet<QString> m_prepared;
    // Raised by every pause so a play still starting knows it was overtaken.
    quint64 m_pauseGeneration = 0;

    std::shared_ptr<AudioPlayer> m_previewPlayer;
    QTimer* m_previewTicker = nullptr;
    std::optional<QString> m_previewId;
    int m_previewLeft = 0;

    QString m_status = QStringLiteral("off");
    std::optional<qint64> m_timerEnd;
    int m_timerSeconds = 0;
    int m_timerFade = 0;
    double m_fadeFactor = 1.0;
    QTimer* m_sleepTicker = nullptr;

    bool m_fullFontLoaded = false;
    bool m_fullFontLoading = false;

    QVariantList m_locals;
    QVariantList m_favorites;
    // Stored entries that are no favourites, in their order: after the others in every save.
    QJsonArray m_favoritesAside;
    QString favoritesKey() const { return kPrefix + QStringLiteral("favorites"); }
    // Takes favourites the user gave back; false when one does not read.
    bool takeFavorites(const QJsonArray& list);
    std::optional<QString> m_favoriteId;
    QString m_savedSignature;
    int m_defaultFade = 30;
    QString m_favoriteSort = QStringLiteral("recent");
};
