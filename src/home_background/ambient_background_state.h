#pragma once
// Which picture the home background shows, process-wide: the user's own
// picture; else one of the owned card faces, stepped through by a double
// tap; else one of the four time-of-day pictures. The picture's accent tints
// the app through the ambient palette. Views only listen to revision().

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "cards/card_catalog.h"
#include "toolkit/notifier.h"

struct BgInfo;

// One picture to show: an asset path or a remote URL (or neither: the
// time-of-day picture for now).
struct AmbientSource {
    QString asset;
    QString url;
    bool operator==(const AmbientSource&) const = default;
};

class AmbientBackgroundState {
public:
    static constexpr int kCustomMaxSide = 2000;
    static constexpr int kCustomQuality = 88;

    // The one preparation of the process: the stored custom picture, the
    // owned faces, then the current picture measured (its palette applied)
    // and the next one measured ahead. Later calls share it. Never fails.
    static QCoro::Task<> prepare();
    // Decodes the current picture ahead for the views.
    static void precache();

    // Next picture, or drop the custom picture.
    static void cycle();
    // Re-encodes the picture on a worker (upright, longer side at most 2000,
    // JPEG quality 88), shows and stores it, then applies its palette.
    // Raises MediaException("无法读取这张背景图") and changes nothing when
    // the bytes are not a picture.
    static QCoro::Task<> setCustom(QByteArray bytes);
    static void clearCustom();
    // Reads the stored custom picture once per process.
    static QCoro::Task<> ensureCustomLoaded();

    // Rises by one on every change of source.
    static ValueNotifier<int>& revision();

    static const std::optional<QByteArray>& custom();
    static AmbientSource source();
    static AmbientSource nextSource();
    // The current source's asset, else its URL, else the time-of-day asset
    // for now (no custom picture).
    static QString currentKey();
    static QString nextKey();
    // The blend image's identity: asset + "|" + url, or "custom|" + length +
    // "|" + content hash.
    static QString identityKey();

    static const QList<CardFace>& faces();
    static int index();
    static std::optional<CardFace> face();
    static std::optional<QString> timeAsset();
    static bool timeChosen();
    static bool listReady();
    static bool syncing();

    // Fills the face list from `list`, or from the owned ids in the
    // preferences (ids the catalogue does not know are dropped).
    static void applyOwned(std::optional<QList<CardFace>> list = std::nullopt);
    static QList<CardFace> ownedFaces();
    // Follows the owned cards: one run at a time; a change during a run
    // causes exactly one more. A sign-out ends the run at its next step.
    static QCoro::Task<> syncOwned();
    // What a newly built view does first: the custom picture, the
    // catalogue, a fresh face list.
    static QCoro::Task<> pickForView();
    // Measure the current (applying its palette) or the next source, then
    // decode it ahead. Nothing with a custom picture.
    static QCoro::Task<> prefetchCurrent();
    static QCoro::Task<> prefetchNext();

    // The palette follows a readable picture's accent.
    static void applyPalette(const BgInfo& info);

    // The re-encoding itself (worker-safe): raises MediaException.
    static QByteArray reencodeCustom(const QByteArray& bytes);

    // Tests: the random position among n (uniform by default).
    static std::function<int(int n)>& randomIndex();
    static void resetForTests();
};
