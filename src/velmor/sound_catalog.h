#pragma once
// The built-in ambient sounds and the small models the mixer and its views
// share: track lists as stored or loaded, and the two timer texts.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <span>

struct SoundSpec {
    QString id;
    QString name;
    QString category;
    QString description;
    // Outlined Material icon name.
    QString icon;
    // Plays from the app's assets instead of the object storage.
    bool synth = false;
    // Comes from the local back end's storage, which holds synthesised
    // stand-ins for the recordings (set by the mixer, never by the table).
    bool standIn = false;
};

// The 28 built-in sounds in library order.
std::span<const SoundSpec> kSounds();
const SoundSpec* catalogSound(const QString& id);
// "雨声", "森林", "水流", "风铃", "水下", "城市", "篝火", "噪声".
const QStringList& soundCategories();
inline const QString kLocalCategory = QStringLiteral("本地");

// The local back end listens on the loopback address only, and its storage
// serves synthesised stand-ins for the sounds the real storage has recorded.
// True when the storage base is such a loopback origin.
bool storageServesStandIns(const QString& storageBase);

// File type of the shipped sounds (assets and object storage).
inline const QString kSoundExtension = QStringLiteral("wav");

// A track of a mix: {"id": text, "volume": integer 0..100}.
// validTracks keeps the map entries with a text id and a numeric volume, the
// first of each id, at most six, volume clamped and rounded.
QVariantList validTracks(const QVariant& value);

// Seconds (rounded up, 0..43200) as mm:ss, or hh:mm:ss from one hour.
// True for a QVariant holding any integer or floating type.
bool isNumberVariant(const QVariant& v);
QString clockText(double seconds);
// A byte count as megabytes with one decimal from 1,048,576 bytes up, else as
// whole kilobytes: "2.1 MB", "50 KB", "0 KB".
QString sizeText(double bytes);
// Local "HH:mm" that many seconds (rounded up) from now, "明天 HH:mm" when it
// falls on another date.
QString endClockText(double seconds);
