#pragma once
// Other players' avatars come from what the back end relays, so only two
// kinds of address are loaded: https anywhere, or the back end's own host
// (a path on it, or its own scheme and port).

#include <QString>

// The address to load for a player's "av", or the empty text for none.
QString playerAvatarUrl(const QString& av);
