#pragma once
// Opening a resource: a tool by its route or address, a resource address as
// a download (handed to the system) or as a page (the in-app web page), and
// the web page entry itself. The in-app web page installs its opener; until
// then pages open in a stand-in page (widgets/stand_in.h).

#include <QString>
#include <QUrl>
#include <functional>

#include "data/resource_library.h"

class QWidget;

// A download when asked for, or when the address ends in an installer or
// archive type before a query or the end.
bool isResourceDownload(const QString& url, bool download);
// The address opened for a resource: the preferred version's, else the first
// version's, else the address itself.
QString resourceTarget(const QString& url, const QList<ResourceVersion>& versions);

void openTovraTool(QWidget* context, const ToolItem& tool);
void openTovraResource(QWidget* context, const QString& title, const QString& url, bool download = false,
                       const QList<ResourceVersion>& versions = {});
void openTovraPage(QWidget* context, const QString& url, const QString& title, bool download = false);

// live: the address is on the live host (the crisp page route).
using InAppPageOpener = std::function<void(QWidget* context, const QString& url, const QString& title, bool live)>;
void setInAppPageOpener(InAppPageOpener opener);
// Whether a host (lower case) is the live host; none until the page is installed.
void setLiveHostCheck(std::function<bool(const QString&)> check);
// Hands an address to the system (the desktop's browser by default).
using ExternalOpener = std::function<void(const QUrl& url)>;
void setExternalOpener(ExternalOpener opener);
// Hands an address to the system now (nothing under the test harness unless
// a test installed an opener).
void openExternalUrl(const QUrl& url);
